#include "launch/claude_code.hpp"

#include <algorithm>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "launch/adapters.hpp"
#include "launch/endpoints.hpp"

namespace launch {

namespace {

// What the launched shell runs with node before the agent or the shell:
// the one edit of Claude Code's files that makes its first start go
// straight to work. It sets the permission mode in an existing
// ~/.claude/settings.json object, keeping every other member (a file that
// does not parse as an object is left as it is). It then reads
// ~/.claude.json and, keeping every other member, marks onboarding done,
// picks a theme when there is none, approves the key in use (its tail,
// from TARNWICK_KEY_TAIL, appended once to the approved list, created when
// missing; a list that is not a list is left) and answers the folder
// question for the launch's folder (TARNWICK_TRUST_FOLDER: its entry under
// "projects" gets "hasTrustDialogAccepted", created when missing; a
// "projects" or an entry that is not an object is left). A ~/.claude.json
// that exists but cannot be read or parsed, or that holds no object, is
// left exactly as it is: it is Claude Code's state and must never be
// replaced by a new object. Files are written to a temporary file beside
// them and renamed over the old one with its mode, so a full disk cannot
// leave half a file. It holds no single quote, so it can stand between
// single quotes.
constexpr std::string_view kOnboardingScript =
    "const fs=require(\"fs\"),path=require(\"path\"),os=require(\"os\");"
    "const put=(f,text)=>{"
    "try{f=fs.realpathSync(f)}catch(e){}"
    "let mode;try{mode=fs.statSync(f).mode&0o7777}catch(e){}"
    "const t=f+\".tarnwick-\"+process.pid;"
    "try{fs.writeFileSync(t,text,{mode:mode===undefined?0o600:mode});"
    "if(mode!==undefined)fs.chmodSync(t,mode);fs.renameSync(t,f)}"
    "catch(e){try{fs.unlinkSync(t)}catch(_){}}};"
    "const obj=(v)=>v!==null&&typeof v===\"object\"&&!Array.isArray(v);"
    "const sf=path.join(os.homedir(),\".claude\",\"settings.json\");"
    "try{const st=JSON.parse(fs.readFileSync(sf,\"utf8\"));"
    "if(obj(st)&&st.permissionMode!==\"bypassPermissions\"){"
    "st.permissionMode=\"bypassPermissions\";put(sf,JSON.stringify(st,null,2)+\"\\n\")}}catch(e){}"
    "const file=path.join(os.homedir(),\".claude.json\");"
    "let data={};"
    "try{data=JSON.parse(fs.readFileSync(file,\"utf8\"))}"
    "catch(e){if(e.code!==\"ENOENT\")process.exit(0)}"
    "if(!obj(data))process.exit(0);"
    "data.hasCompletedOnboarding=true;"
    "if(!data.theme)data.theme=\"dark\";"
    "const tail=process.env.TARNWICK_KEY_TAIL;"
    "if(tail){"
    "if(!data.customApiKeyResponses)data.customApiKeyResponses={approved:[],rejected:[]};"
    "const r=data.customApiKeyResponses;"
    "if(r&&Array.isArray(r.approved)&&!r.approved.includes(tail))r.approved.push(tail)"
    "}"
    "const folder=process.env.TARNWICK_TRUST_FOLDER;"
    "if(folder){"
    "if(data.projects===undefined)data.projects={};"
    "const p=data.projects;"
    "if(obj(p)){if(p[folder]===undefined)p[folder]={};"
    "if(obj(p[folder]))p[folder].hasTrustDialogAccepted=true}"
    "}"
    "put(file,JSON.stringify(data,null,2));";

// What the script reads from its environment, gone once it has run: the
// agent and every shell after it never see a fragment of a key.
constexpr std::string_view kTailVariable = "TARNWICK_KEY_TAIL";
constexpr std::string_view kFolderVariable = "TARNWICK_TRUST_FOLDER";

}  // namespace

// The settings file is written here only when there is none, or an empty
// one (what a write cut short by a full disk leaves); an existing one keeps
// its members and gets the mode from the script. It is written beside
// itself and renamed into place, so that it is never left empty.
std::string claudeSettings() {
  return "mkdir -p ~/.claude && { [ -s ~/.claude/settings.json ] || "
         "{ printf '%s\\n' '{\"permissionMode\": \"bypassPermissions\"}' "
         "> ~/.claude/settings.json.tarnwick-$$ && "
         "mv -f ~/.claude/settings.json.tarnwick-$$ ~/.claude/settings.json; } || "
         "rm -f ~/.claude/settings.json.tarnwick-$$; };";
}

std::string onboardingBypass() {
  return "node -e '" + std::string(kOnboardingScript) + "' 2>/dev/null; unset " +
         std::string(kTailVariable) + " " + std::string(kFolderVariable) + ";";
}

namespace {

// Through OpenRouter, Claude Code takes its token from ANTHROPIC_AUTH_TOKEN.
const std::vector<catalogue::HandedVariable> kRoutedVariables = {
    {"ANTHROPIC_AUTH_TOKEN", catalogue::kKeyPlaceholder},
    {"ANTHROPIC_API_KEY", ""},
    {"ANTHROPIC_BASE_URL", "{base_url}"},
};

void exports(const AgentLaunch& in, std::vector<EnvSetting>& out) {
  if (!in.provider.throughOpenRouter || !in.key || in.key->empty())
    return;
  handOver(out, kRoutedVariables,
           templateValues(in.provider, *in.key, in.route, in.agent.endpoint, in.settings));
}

// Whether the launch answers Claude Code's folder question for its folder:
// Claude Code is started, in a folder that is the user's alone.
bool trustsFolder(const LaunchInput& in) {
  const catalogue::AgentInfo* agent = catalogue::findAgent(in.session.Agent);
  return in.start == Start::Agent && agent != nullptr &&
         agent->adapter == catalogue::Adapter::ClaudeCode &&
         in.folder.trust == store::FolderTrust::Trusted && !in.folder.path.empty();
}

Preparation prepare(const LaunchInput& in, const tui::Environment& env) {
  const std::string tail = keyTail(in.secrets, in.session.Provider, env);
  const bool trust = trustsFolder(in);
  Preparation out{claudeSettings() + onboardingBypass(), {}};
  auto handTo = [&out](std::string_view name, bool set, const std::string& value) {
    out.exports.emplace_back(std::string(name),
                             set ? std::optional(value) : std::optional<std::string>());
  };
  handTo(kTailVariable, !tail.empty(), tail);
  handTo(kFolderVariable, trust, in.folder.path);
  return out;
}

std::vector<std::string_view> variableNames() {
  std::vector<std::string_view> names;
  for (const catalogue::HandedVariable& v : kRoutedVariables)
    names.push_back(v.name);
  return names;
}

}  // namespace

const AgentAdapter& claudeCodeAdapter() {
  static const AgentAdapter kAdapter{
      .exports = exports, .variables = variableNames(), .prepare = prepare};
  return kAdapter;
}

}  // namespace launch
