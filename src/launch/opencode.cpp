// OpenCode gets its inline configuration in OPENCODE_CONFIG_CONTENT: the
// chosen provider as the only enabled one, the chosen model declared under
// it as active (so OpenCode's registry cannot refuse it and it never falls
// back to another model: the registry drops the models it marks deprecated,
// such as OpenAI's o3-mini, even when the configuration names them), the
// OpenRouter base URL where requests go through OpenRouter, and the key's
// variable where OpenCode's provider reads another one by itself.
#include <nlohmann/json.hpp>

#include "launch/adapters.hpp"

namespace launch {

namespace {

constexpr std::string_view kConfigVariable = "OPENCODE_CONFIG_CONTENT";

// OpenCode's providers that read their key from another variable than the
// one the catalogue's provider sets (Google's reads
// GOOGLE_GENERATIVE_AI_API_KEY).
constexpr std::string_view kKeyElsewhere[] = {"google"};

void exports(const AgentLaunch& in, std::vector<EnvSetting>& out) {
  const std::size_t slash = in.route.find('/');
  if (slash == std::string::npos)
    return;
  const std::string provider = in.route.substr(0, slash);
  using Json = nlohmann::ordered_json;
  Json options = Json::object();
  if (in.provider.throughOpenRouter) {
    options["baseURL"] =
        endpointUrl(in.provider, catalogue::EndpointKind::OpenAiCompatible, in.settings);
  }
  for (std::string_view vendor : kKeyElsewhere) {
    if (in.provider.vendor == vendor)
      options = Json{{"apiKey", "{env:" + std::string(keyVariableOf(in.provider)) + "}"}};
  }
  Json config;
  config["enabled_providers"] = Json::array({provider});
  config["provider"][provider] = {
      {"options", options}, {"models", {{in.route.substr(slash + 1), {{"status", "active"}}}}}};
  config["model"] = in.route;
  config["small_model"] = in.route;
  out.emplace_back(std::string(kConfigVariable), config.dump());
}

}  // namespace

const AgentAdapter& openCodeAdapter() {
  static const AgentAdapter kAdapter{.exports = exports, .variables = {kConfigVariable}};
  return kAdapter;
}

}  // namespace launch
