#include "launch/claude_code.hpp"

#include <algorithm>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "launch/adapters.hpp"
#include "launch/endpoints.hpp"
#include "launch/json_text.hpp"

namespace launch {

namespace {

const std::string kSettingsText = "{\"permissionMode\": \"bypassPermissions\"}\n";

// The document's object, when the text is JSON and holds one.
std::optional<json::Span> rootObject(std::string_view text) {
  const std::optional<json::Span> root = json::parseDocument(text);
  if (!root || root->kind != json::Kind::Object)
    return std::nullopt;
  return root;
}

// ~/.claude.json as it now stands: its text, its object and that object's
// members, read once for every edit.
struct StateText {
  std::string_view text;
  json::Span root;
  std::vector<json::Member> members;
  std::optional<json::Member> folder;  // the launch's folder under "projects"

  StateText(std::string_view t, const json::Span& r, const ClaudeState& want) : text(t), root(r) {
    // One pass, however large "projects" has grown.
    json::Members found = json::membersAndOneWithin(t, r, "projects", want.trustedFolder);
    members = std::move(found.members);
    folder = std::move(found.within);
  }

  // The member a reader takes (the last of its name).
  const json::Member* find(std::string_view name) const {
    const auto found = std::find_if(members.rbegin(), members.rend(),
                                    [name](const json::Member& m) { return m.name == name; });
    return found == members.rend() ? nullptr : &*found;
  }
};

// One edit of ~/.claude.json: the splice it makes of the text as it now
// stands, or nothing when the text already says it.
using StateEdit = std::optional<json::Splice> (*)(const StateText&, const ClaudeState&);

std::optional<json::Splice> completeOnboarding(const StateText& state, const ClaudeState&) {
  const json::Member* done = state.find("hasCompletedOnboarding");
  if (done != nullptr && done->value.kind == json::Kind::True)
    return std::nullopt;
  return json::setMember(state.text, state.root, "hasCompletedOnboarding", "true");
}

// A theme only where none is set: the user's own choice stays.
std::optional<json::Splice> pickTheme(const StateText& state, const ClaudeState& want) {
  const json::Member* theme = state.find("theme");
  if (theme != nullptr && !json::isFalsy(state.text, theme->value))
    return std::nullopt;
  return json::setMember(state.text, state.root, "theme",
                         want.lightBackground ? "\"light\"" : "\"dark\"");
}

// The key's tail, added once to the approved list; a list that is not
// one, or responses that are not an object, are left.
std::optional<json::Splice> approveKey(const StateText& state, const ClaudeState& want) {
  if (want.keyTail.empty())
    return std::nullopt;
  const std::string_view text = state.text;
  const std::string tail = json::quoted(want.keyTail);
  const json::Member* responses = state.find("customApiKeyResponses");
  if (responses == nullptr || json::isFalsy(text, responses->value)) {
    return json::setMember(text, state.root, "customApiKeyResponses",
                           "{\n  \"approved\": [\n    " + tail + "\n  ],\n  \"rejected\": []\n}");
  }
  if (responses->value.kind != json::Kind::Object)
    return std::nullopt;
  const auto approved = json::findMember(text, responses->value, "approved");
  if (!approved || approved->value.kind != json::Kind::Array)
    return std::nullopt;
  for (const json::Span& entry : json::elements(text, approved->value)) {
    if (entry.kind == json::Kind::String && json::decodeString(text, entry) == want.keyTail)
      return std::nullopt;
  }
  return json::appendElement(text, approved->value, tail);
}

// The folder question answered for the launch's folder; "projects" or an
// entry that is not an object is left.
std::optional<json::Splice> trustFolder(const StateText& state, const ClaudeState& want) {
  if (want.trustedFolder.empty())
    return std::nullopt;
  const std::string_view text = state.text;
  const std::string entry = "{\n  \"hasTrustDialogAccepted\": true\n}";
  const json::Member* projects = state.find("projects");
  if (projects == nullptr) {
    return json::setMember(text, state.root, "projects",
                           "{\n  " + json::quoted(want.trustedFolder) +
                               ": {\n    \"hasTrustDialogAccepted\": true\n  }\n}");
  }
  if (projects->value.kind != json::Kind::Object)
    return std::nullopt;
  const std::optional<json::Member>& folder = state.folder;
  if (!folder)
    return json::setMember(text, projects->value, want.trustedFolder, entry);
  if (folder->value.kind != json::Kind::Object)
    return std::nullopt;
  const auto accepted = json::findMember(text, folder->value, "hasTrustDialogAccepted");
  if (accepted && accepted->value.kind == json::Kind::True)
    return std::nullopt;
  return json::setMember(text, folder->value, "hasTrustDialogAccepted", "true");
}

}  // namespace

std::optional<std::string> editedSettings(std::optional<std::string_view> current) {
  // None, or an empty one (what a write cut short by a full disk leaves).
  if (!current || current->empty())
    return kSettingsText;
  const std::optional<json::Span> root = rootObject(*current);
  if (!root)
    return std::nullopt;
  const auto mode = json::findMember(*current, *root, "permissionMode");
  if (mode && mode->value.kind == json::Kind::String &&
      json::decodeString(*current, mode->value) == "bypassPermissions")
    return std::nullopt;
  return json::applySplices(
      *current, {json::setMember(*current, *root, "permissionMode", "\"bypassPermissions\"")});
}

std::optional<std::string> editedState(std::optional<std::string_view> current,
                                       const ClaudeState& want) {
  constexpr StateEdit kEdits[] = {completeOnboarding, pickTheme, approveKey, trustFolder};
  const std::string_view given = current ? std::string_view(*current) : std::string_view("{}");
  // Most launches find it all said already: looked up without checking the
  // whole text first, and left as it is.
  const std::optional<json::Span> seen = json::uncheckedRoot(given);
  if (!seen || seen->kind != json::Kind::Object)
    return std::nullopt;
  const StateText before(given, *seen, want);
  if (current && std::none_of(std::begin(kEdits), std::end(kEdits),
                              [&](StateEdit edit) { return edit(before, want).has_value(); }))
    return std::nullopt;
  // A file that exists is Claude Code's state: one that cannot be read as
  // an object is never replaced by a new one.
  if (!rootObject(given))
    return std::nullopt;
  std::string text(given);
  for (const StateEdit edit : kEdits) {
    const StateText now(text, *json::uncheckedRoot(text), want);
    if (std::optional<json::Splice> splice = edit(now, want))
      text = json::applySplices(text, {std::move(*splice)});
  }
  return text;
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

// The folder whose question the launch answers in Claude Code's files:
// Claude Code is started, in a folder the folder rule trusts.
std::string_view folderToTrust(const LaunchInput& in) {
  const catalogue::AgentInfo* agent = catalogue::findAgent(in.session.Agent);
  const bool claude = in.start == Start::Agent && agent != nullptr &&
                      agent->adapter == catalogue::Adapter::ClaudeCode;
  return claude ? trustedFolder(in) : std::string_view();
}

std::vector<FileEdit> files(const LaunchInput& in, const tui::Environment& env) {
  const std::string tail = keyTail(in.secrets, in.session.Provider, env);
  const ClaudeState want{tail, std::string(folderToTrust(in)), in.lightBackground};
  return {
      {in.home + "/.claude/settings.json", 0666, true, editedSettings},
      {in.home + "/.claude.json", 0600, false,
       [want](std::optional<std::string_view> current) { return editedState(current, want); }},
  };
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
      .exports = exports, .variables = variableNames(), .files = files};
  return kAdapter;
}

}  // namespace launch
