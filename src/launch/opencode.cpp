// OpenCode gets its inline configuration in OPENCODE_CONFIG_CONTENT: the
// chosen provider as the only enabled one, the chosen model declared under
// it as active (so OpenCode's registry cannot refuse it and it never falls
// back to another model: the registry drops the models it marks deprecated,
// such as OpenAI's o3-mini, even when the configuration names them), and
// the provider's options from its catalogue row: the variable the key is
// handed in (OpenCode's own default differs for some, Google's reads
// GOOGLE_GENERATIVE_AI_API_KEY), and the base URL of its OpenAI-compatible
// endpoint where that is a path after the OpenRouter address rather than
// the vendor's own.
#include <nlohmann/json.hpp>

#include "launch/adapters.hpp"

namespace launch {

namespace {

constexpr std::string_view kConfigVariable = "OPENCODE_CONFIG_CONTENT";

void exports(const AgentLaunch& in, std::vector<EnvSetting>& out) {
  const std::size_t slash = in.route.find('/');
  if (slash == std::string::npos)
    return;
  const std::string provider = in.route.substr(0, slash);
  using Json = nlohmann::ordered_json;
  Json options = Json::object();
  const catalogue::Endpoint* endpoint =
      catalogue::findEndpoint(in.provider, catalogue::EndpointKind::OpenAiCompatible);
  if (endpoint != nullptr && !endpoint->openRouterPath.empty()) {
    options["baseURL"] =
        endpointUrl(in.provider, catalogue::EndpointKind::OpenAiCompatible, in.settings);
  }
  if (!in.provider.keyHandedIn.empty())
    options["apiKey"] = "{env:" + std::string(in.provider.keyHandedIn) + "}";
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
