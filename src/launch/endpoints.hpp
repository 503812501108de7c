// The provider's side of a launch, from its catalogue row: the key in use,
// the base URL of each endpoint it serves, and the values of the variables
// it and the agent hand on. Pure functions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/catalogue.hpp"
#include "launch/launch_plan.hpp"
#include "tui/environment.hpp"

namespace launch {

// The provider's key: for a provider whose key comes from a variable, that
// variable's value when it is not empty (a stored entry under its id is
// not its key); otherwise the stored key, when there is one.
std::optional<std::string> providerKey(const catalogue::Provider& provider,
                                       const std::map<std::string, std::string>& secrets,
                                       const tui::Environment& env);

// The key Claude Code is told to approve: the last 20 bytes of the key of a provider that offers
// Claude Code, the direct ones first, then in catalogue order: the stored Anthropic key, else the
// stored OpenRouter key, else (managed provider only: a key from the environment counts for the
// session's provider alone) TARNWICK_LLM_KEY; empty when none of them is longer than 20 bytes.
std::string keyTail(const std::map<std::string, std::string>& secrets, std::string_view providerID,
                    const tui::Environment& env);

// The base URL of the provider's endpoint of this kind; empty when it
// serves none.
std::string endpointUrl(const catalogue::Provider& provider, catalogue::EndpointKind kind,
                        const LaunchSettings& settings);

// What the placeholders of a variable template stand for.
struct TemplateValues {
  std::string key;
  std::string model;
  std::string baseUrl;
  std::string openAiBaseUrl;
  std::string anthropicBaseUrl;
};

TemplateValues templateValues(const catalogue::Provider& provider, std::string key,
                              std::string model, std::optional<catalogue::EndpointKind> agentKind,
                              const LaunchSettings& settings);

// The template with each placeholder replaced; any other text stays.
std::string expand(std::string_view text, const TemplateValues& values);

// The settings of `variables` with these values, in order.
void handOver(std::vector<EnvSetting>& out, const std::vector<catalogue::HandedVariable>& variables,
              const TemplateValues& values);

}  // namespace launch
