// The environment a launch hands on: the chosen provider's variables, the
// agent's, the launch's mark, and the removal of every variable that an
// earlier launch may have left for another provider or agent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "launch/launch_plan.hpp"
#include "tui/environment.hpp"

namespace launch {

// Every variable that some provider row, agent row or adapter hands to the
// agents: keys, tokens, base URLs, inline configurations. A launch removes
// those its provider and agent do not set, so that nothing of an earlier
// launch points an agent at another vendor.
std::vector<std::string_view> managedVariables();

// What the launch sets and removes on top of the environment it inherits,
// in order: the provider's variables and the model, the agent's (an agent
// launch), the managed variables neither set, the platform's credentials
// for another provider, the mark, SHELL, and HOME and PATH where the
// inherited ones cannot serve.
std::vector<EnvSetting> handedExports(const LaunchInput& input, const tui::Environment& env,
                                      const LaunchSettings& settings, const std::string& shell);

// `env` with the settings applied in order: each replaces every entry of its
// name (or removes them), or is added at the end.
std::vector<std::string> applySettings(std::vector<std::string> env,
                                       const std::vector<EnvSetting>& settings);

}  // namespace launch
