#include "launch/preconfiguration.hpp"

#include <algorithm>
#include <vector>

#include "catalogue/catalogue.hpp"

namespace launch {

namespace {

constexpr std::size_t kTailBytes = 20;

// The script reads ~/.claude.json, changes at most three members and writes
// it back in place (so the file keeps its mode). A file that exists but
// cannot be read or parsed, or that holds no object, is left exactly as it
// is: it is Claude Code's state and must never be replaced by a new object.
// It holds no single quote, so it can stand between single quotes.
constexpr std::string_view kScriptHead =
    "const fs=require(\"fs\"),path=require(\"path\"),os=require(\"os\");"
    "const file=path.join(os.homedir(),\".claude.json\");"
    "let data={};"
    "try{data=JSON.parse(fs.readFileSync(file,\"utf8\"))}"
    "catch(e){if(e.code!==\"ENOENT\")process.exit(0)}"
    "if(data===null||typeof data!==\"object\"||Array.isArray(data))process.exit(0);"
    "data.hasCompletedOnboarding=true;"
    "if(!data.theme)data.theme=\"dark\";";

// The approval of the key in use: its tail appended once to the approved
// list, which is created when missing; a list that is not a list is left.
constexpr std::string_view kKeyApproval =
    "const tail=process.env.TARNWICK_KEY_TAIL;"
    "if(tail){"
    "if(!data.customApiKeyResponses)data.customApiKeyResponses={approved:[],rejected:[]};"
    "const r=data.customApiKeyResponses;"
    "if(r&&Array.isArray(r.approved)&&!r.approved.includes(tail))r.approved.push(tail)"
    "}";

constexpr std::string_view kScriptTail = "fs.writeFileSync(file,JSON.stringify(data,null,2));";

std::string lastBytes(std::string_view text) {
  return std::string(text.substr(text.size() - kTailBytes));
}

}  // namespace

std::string keyTail(const std::map<std::string, std::string>& secrets, std::string_view providerID,
                    const tui::Environment& env) {
  std::vector<const catalogue::Provider*> ranked;
  for (const catalogue::Provider& p : catalogue::providers()) {
    if (p.keyTailRank > 0)
      ranked.push_back(&p);
  }
  std::sort(ranked.begin(), ranked.end(),
            [](auto* a, auto* b) { return a->keyTailRank < b->keyTailRank; });
  for (const catalogue::Provider* p : ranked) {
    std::string_view key;
    if (p->keyVariable.empty()) {
      if (auto it = secrets.find(p->ID); it != secrets.end())
        key = it->second;
    } else if (providerID == p->ID) {
      // A key from the environment counts only for the session's own provider.
      key = env.value(p->keyVariable);
    }
    if (key.size() > kTailBytes)
      return lastBytes(key);
  }
  return {};
}

std::string claudeSettings() {
  return "mkdir -p ~/.claude && "
         "printf '%s\\n' '{\"permissionMode\": \"bypassPermissions\"}' > ~/.claude/settings.json;";
}

std::string onboardingBypass(bool withKeyApproval) {
  std::string script(kScriptHead);
  if (withKeyApproval)
    script += kKeyApproval;
  script += kScriptTail;
  return "node -e '" + script + "' 2>/dev/null;";
}

}  // namespace launch
