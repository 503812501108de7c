// What the launch hands over: the shell to exec, its arguments with the
// command text, and the environment with the provider's variables. Composed
// as a pure function of the final choice, the environment and the settings;
// no key and no value from the environment or the files is ever written
// into the command text, they travel in the environment only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/session.hpp"
#include "tui/environment.hpp"

namespace launch {

// A setting of the handed environment: a value, or the removal of the name.
using EnvSetting = std::pair<std::string, std::optional<std::string>>;

struct LaunchInput {
  std::string action;  // "agent" or "shell"
  store::SessionState session;
  std::map<std::string, std::string> secrets;
};

struct LaunchSettings {
  std::string openRouterBaseUrl;  // scheme and host, without a path
};

struct LaunchPlan {
  std::string line;                 // printed before the exec
  std::string program;              // the shell's path, used without a PATH search
  std::vector<std::string> argv;    // shell, "-c", the command text
  std::vector<std::string> env;     // NAME=value entries
  std::vector<EnvSetting> exports;  // what was applied on top of the inherited environment
};

// The agent's command line with its model argument (and, for Codex, the
// model provider it is to use).
std::string agentCmdLine(const store::SessionState& session, const LaunchSettings& settings);

LaunchPlan composeLaunch(const LaunchInput& input, const tui::Environment& env,
                         const LaunchSettings& settings);

// `env` with the settings applied in order: each replaces every entry of its
// name (or removes them), or is added at the end.
std::vector<std::string> applySettings(std::vector<std::string> env,
                                       const std::vector<EnvSetting>& settings);

// A text quoted for the shell as one word.
std::string shellQuote(std::string_view text);

}  // namespace launch
