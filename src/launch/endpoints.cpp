/*
 * Works out what a launch needs to know of a provider from its catalogue row. providerKey finds
 * the key and endpointUrl the address of an endpoint; templateValues gathers these with the model,
 * and handOver runs each variable's template through expand to turn them into settings. keyTail
 * stands beside that path: it asks providerKey for one provider after another until a key is long
 * enough. Nothing is kept between calls.
 */
#include "launch/endpoints.hpp"

#include <algorithm>
#include <vector>

namespace launch {

namespace {

// How much of a key Claude Code keeps to recognise it.
constexpr std::size_t kTailBytes = 20;

}  // namespace

std::optional<std::string> providerKey(const catalogue::Provider& provider,
                                       const std::map<std::string, std::string>& secrets,
                                       const tui::Environment& env) {
  if (!provider.keyVariable.empty()) {
    const std::string_view value = env.value(provider.keyVariable);
    // An unset variable and an empty one end alike, and neither falls back to the stored keys.
    if (value.empty())
      return std::nullopt;
    return std::string(value);
  }
  if (const auto stored = secrets.find(provider.ID); stored != secrets.end())
    return stored->second;
  return std::nullopt;
}

std::string keyTail(const std::map<std::string, std::string>& secrets, std::string_view providerID,
                    const tui::Environment& env) {
  std::vector<const catalogue::Provider*> offering;
  for (const catalogue::Provider& p : catalogue::providers()) {
    if (std::find(p.Agents.begin(), p.Agents.end(), catalogue::AgentId::Claude) != p.Agents.end())
      offering.push_back(&p);
  }
  // The partition has to be the stable one: it moves the direct providers to the front and keeps
  // the catalogue's order within both groups.
  std::stable_partition(offering.begin(), offering.end(),
                        [](const catalogue::Provider* p) { return !p->throughOpenRouter; });
  for (const catalogue::Provider* p : offering) {
    if (!p->keyVariable.empty() && p->ID != providerID)
      continue;
    const std::optional<std::string> key = providerKey(*p, secrets, env);
    // The key must be longer than the tail, so that the tail is never the whole key: 25 bytes give
    // the part from offset 5, while a key of exactly 20 is passed over for the next provider's.
    if (key && key->size() > kTailBytes)
      return key->substr(key->size() - kTailBytes);
  }
  return {};
}

std::string endpointUrl(const catalogue::Provider& provider, catalogue::EndpointKind kind,
                        const LaunchSettings& settings) {
  const catalogue::Endpoint* endpoint = catalogue::findEndpoint(provider, kind);
  if (endpoint == nullptr)
    return {};
  if (!endpoint->fixedUrl.empty())
    return std::string(endpoint->fixedUrl);
  // The two parts are joined as they stand, with no slash added or removed between them.
  return settings.openRouterBaseUrl + std::string(endpoint->openRouterPath);
}

TemplateValues templateValues(const catalogue::Provider& provider, std::string key,
                              std::string model, std::optional<catalogue::EndpointKind> agentKind,
                              const LaunchSettings& settings) {
  using catalogue::EndpointKind;
  TemplateValues values{std::move(key),
                        std::move(model),
                        {},
                        endpointUrl(provider, EndpointKind::OpenAiCompatible, settings),
                        endpointUrl(provider, EndpointKind::AnthropicCompatible, settings)};
  // Without an agent kind baseUrl stays empty, and {base_url} in a template then expands to
  // nothing.
  if (agentKind) {
    values.baseUrl = *agentKind == EndpointKind::OpenAiCompatible ? values.openAiBaseUrl
                                                                  : values.anthropicBaseUrl;
  }
  return values;
}

// One pass from left to right. A value put in is not scanned again, so a key that happens to
// contain "{model}" arrives unchanged.
std::string expand(std::string_view text, const TemplateValues& values) {
  const std::pair<std::string_view, const std::string*> placeholders[] = {
      {catalogue::kKeyPlaceholder, &values.key},
      {"{model}", &values.model},
      {"{base_url}", &values.baseUrl},
      {"{openai_base_url}", &values.openAiBaseUrl},
      {"{anthropic_base_url}", &values.anthropicBaseUrl},
  };
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    if (text[i] == '{') {
      for (const auto& [name, value] : placeholders) {
        if (text.substr(i, name.size()) == name) {
          out += *value;
          i += name.size();
          replaced = true;
          break;
        }
      }
    }
    // A brace that opens no known placeholder is copied like any other byte.
    if (!replaced)
      out += text[i++];
  }
  return out;
}

void handOver(std::vector<EnvSetting>& out, const std::vector<catalogue::HandedVariable>& variables,
              const TemplateValues& values) {
  for (const catalogue::HandedVariable& v : variables)
    out.emplace_back(std::string(v.name), expand(v.value, values));
}

}  // namespace launch
