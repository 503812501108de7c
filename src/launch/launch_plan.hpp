// What the launch hands over: the shell to exec, its arguments with the
// command text, and the environment with the provider's variables. Composed
// as a pure function of the final choice, the environment and the settings;
// no key and no value from the environment or the files is ever written
// into the command text, they travel in the environment only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/session.hpp"
#include "store/work_folder.hpp"
#include "tui/environment.hpp"

namespace launch {

// A setting of the handed environment: a value, or the removal of the name.
using EnvSetting = std::pair<std::string, std::optional<std::string>>;

// What a launch starts: the session's agent, or an interactive shell.
enum class Start { Agent, Shell };

struct LaunchInput {
  Start start = Start::Agent;
  store::SessionState session;
  std::map<std::string, std::string> secrets;
  // The folder the agent works in (the working directory it inherits).
  store::WorkFolder folder{};
  // The home the program resolved (HOME, else /etc/passwd's): handed on as
  // HOME where the environment's is unset, empty or relative.
  std::string home{};
  // That home belongs to another user: no agent's files are prepared in it.
  bool anothersHome = false;
};

struct LaunchSettings {
  std::string openRouterBaseUrl;  // scheme and host, without a path
  // The directories the command text puts in front of the PATH the shell
  // received, joined by ":" (where npm, asdf and bun put the agents).
  std::string pathPrefix;
  // The shell used when SHELL is unset or empty; empty: /usr/bin/zsh.
  std::string defaultShell{};
};

// The shell for a user whose SHELL is unset or empty: /usr/bin/zsh where
// it can run, else the login shell of the user database when it can, else
// /bin/sh, which every system has.
std::string defaultShell(const std::function<bool(const std::string&)>& canRun,
                         std::string_view loginShell);

// The shell that runs the command text: the user's shell when it is a
// POSIX shell (sh, bash, zsh, dash, ksh and their kin), else /bin/sh. fish,
// tcsh, nushell and any shell that cannot be told by its name are kept for
// what is interactive (the fallback shell, Open Shell) through SHELL.
std::string commandShell(std::string_view userShell);

// The directories the launch's shell looks for the agent in, in order: the
// prefix, then the PATH the shell receives (a standard one when the
// program's own is unset or empty).
std::vector<std::string> launchSearchPath(const tui::Environment& env,
                                          const LaunchSettings& settings);

struct LaunchPlan {
  std::string line;                 // printed before the exec
  std::string program;              // the shell's path, used without a PATH search
  std::vector<std::string> argv;    // shell, "-c", the command text
  std::vector<std::string> env;     // NAME=value entries
  std::vector<EnvSetting> exports;  // what was applied on top of the inherited environment
};

// Every variable that some provider row, agent row or adapter hands to the
// agents: keys, tokens, base URLs, inline configurations. A launch removes
// those its provider and agent do not set, so that nothing of an earlier
// launch points an agent at another vendor.
std::vector<std::string_view> managedVariables();

// The agent's command line with its model argument and its adapter's
// arguments.
std::string agentCmdLine(const store::SessionState& session, const LaunchSettings& settings);

// The agent's command line run by the launched shell, with its fallback
// to the user's interactive shell when it fails or cannot be started: the
// lines that say why, with `installCommand` (when not empty) for a command
// that was not found.
std::string agentCommand(std::string_view cmdLine, std::string_view installCommand);

LaunchPlan composeLaunch(const LaunchInput& input, const tui::Environment& env,
                         const LaunchSettings& settings);

// `env` with the settings applied in order: each replaces every entry of its
// name (or removes them), or is added at the end.
std::vector<std::string> applySettings(std::vector<std::string> env,
                                       const std::vector<EnvSetting>& settings);

}  // namespace launch
