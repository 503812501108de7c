// Codex CLI signs in only through a model provider of its configuration and
// ignores OPENAI_BASE_URL, so the provider it is to use is defined on its
// command line with -c overrides (TOML values): its id, name, base URL and
// the variable it reads the key from. The key stays in that variable. A
// folder the folder rule trusts is given as Codex's trusted project the same
// way (older Codex versions ask at every start in a folder they do not
// know); ~/.codex/config.toml is not written.
#include "launch/adapters.hpp"
#include "store/json_encode.hpp"

namespace launch {

namespace {

struct CodexProvider {
  std::string id;    // its name in Codex's model_providers table
  std::string name;  // shown by Codex
  std::string keyVariable;
};

// Requests through OpenRouter go to Codex's "openrouter"; a direct provider
// gets "<id>-api", a name none of Codex's built-in providers has. Codex
// reads the key from the variable the provider's row hands it in.
CodexProvider codexProvider(const catalogue::Provider& p) {
  const std::string keyVariable(p.keyHandedIn);
  if (p.throughOpenRouter)
    return {"openrouter", "OpenRouter", keyVariable};
  return {p.ID + "-api", p.Name, keyVariable};
}

std::vector<std::string> arguments(const AgentLaunch& in) {
  const std::string url =
      endpointUrl(in.provider, catalogue::EndpointKind::OpenAiCompatible, in.settings);
  if (url.empty())
    return {};
  const CodexProvider codex = codexProvider(in.provider);
  std::vector<std::string> words = {
      "-c", "model_provider=" + codex.id, "-c",
      "model_providers." + codex.id + "={name=" + store::jsonString(codex.name) +
          ",base_url=" + store::jsonString(url) +
          ",env_key=" + store::jsonString(codex.keyVariable) + ",wire_api=\"responses\"}"};
  // The table whole, keyed by the folder as a quoted TOML key: Codex splits
  // an override's key at every dot, and a folder's name may hold dots. For
  // this run it stands in for the projects of config.toml, of which only
  // the folder Codex starts in counts.
  // JSON's string is TOML's basic string, but for DEL, which TOML wants
  // escaped: such a folder is left to Codex's own question.
  if (!in.trustedFolder.empty() && in.trustedFolder.find('\x7f') == std::string_view::npos) {
    words.push_back("-c");
    words.push_back("projects={" + store::jsonString(in.trustedFolder) +
                    "={trust_level=\"trusted\"}}");
  }
  return words;
}

}  // namespace

const AgentAdapter& codexAdapter() {
  static const AgentAdapter kAdapter{.arguments = arguments};
  return kAdapter;
}

}  // namespace launch
