// Codex CLI signs in only through a model provider of its configuration and
// ignores OPENAI_BASE_URL, so the provider it is to use is defined on its
// command line with -c overrides (TOML values): its id, name, base URL and
// the variable it reads the key from. The key stays in that variable.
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
  return {"-c", "model_provider=" + codex.id, "-c",
          "model_providers." + codex.id + "={name=" + store::jsonString(codex.name) +
              ",base_url=" + store::jsonString(url) +
              ",env_key=" + store::jsonString(codex.keyVariable) + ",wire_api=\"responses\"}"};
}

}  // namespace

const AgentAdapter& codexAdapter() {
  static const AgentAdapter kAdapter{.arguments = arguments};
  return kAdapter;
}

}  // namespace launch
