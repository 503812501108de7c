// What the launch hands over: the shell to exec, its arguments with the
// command text, and the environment with the provider's variables; and the
// values the launch's parts share (its input, its settings, a setting of
// the environment). Composed as a pure function of the final choice, the
// environment and the settings;
// no key and no value from the environment or the files is ever written
// into the command text, they travel in the environment only.
#pragma once

#include <sys/types.h>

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
  // tmux's path when the agent is to outlive this terminal, in a tmux
  // session of its own (durable.hpp); empty: it runs in this terminal.
  std::string tmux{};
  // The terminal's width, which the agent's last lines are broken to fit
  // (0: not known).
  int columns = 0;
  // The terminal's background is known to be light: agents whose theme is
  // not set yet get their light one.
  bool lightBackground = false;
};

struct LaunchSettings {
  std::string openRouterBaseUrl;  // scheme and host, without a path
  // The directories the command text puts in front of the PATH the shell
  // received, joined by ":" (where npm, asdf and bun put the agents).
  std::string pathPrefix;
  // The shell used when SHELL is unset or empty; empty: /usr/bin/zsh.
  std::string defaultShell{};
};

// A file a launch prepares for an agent before it starts: where it is, and
// its edit, a pure function of its text (nothing: no file) giving the new
// text, or nothing to leave it as it is.
struct FileEdit {
  std::string path;
  mode_t createMode = 0600;  // of a file made new, the umask applied
  bool makeFolder = false;   // its folder is made when missing
  std::function<std::optional<std::string>(std::optional<std::string_view>)> edit;
};

struct LaunchPlan {
  std::string line;                 // printed before the exec
  std::string program;              // the shell's path, used without a PATH search
  std::vector<std::string> argv;    // shell, "-c", the command text
  std::vector<std::string> env;     // NAME=value entries
  std::vector<EnvSetting> exports;  // what was applied on top of the inherited environment
};

// The launch's folder when the folder rule trusts it (the user's own,
// never the home or above it, nor one others control): the agents' own
// questions whether to trust it are answered for it. Empty otherwise.
std::string_view trustedFolder(const LaunchInput& input);

// The plan for the final choice: the user's shell (shell_choice), the
// PATH statement (search_path), the command text (agent_command) and the
// handed environment (handed_environment).
LaunchPlan composeLaunch(const LaunchInput& input, const tui::Environment& env,
                         const LaunchSettings& settings);

// Every agent's files to prepare before the launch, whatever it starts
// (the user may start any agent from the shell later); none in another
// user's home.
std::vector<FileEdit> agentFiles(const LaunchInput& input, const tui::Environment& env);

}  // namespace launch
