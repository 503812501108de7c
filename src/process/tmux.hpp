// The one child program the wizard runs and waits for: tmux, to end the
// agent's session or, at a stop, to ask a tmux server the launch started
// what it holds. Its input and errors are the null device. Also the names
// of the agents' tmux sessions.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace process {

// Runs a program found on PATH with its input, output and errors on the
// null device, and waits for it. False when it could not be started or did
// not exit with status 0.
bool runQuietly(const std::vector<std::string>& argv);

// Whether an agent id from a file may name a tmux session or appear in a
// command the user copies: letters, digits, "-" and "_" only, so that no
// tmux target syntax (":", ".", a leading "=") and no shell syntax gets in.
bool isPlainAgentId(std::string_view agent);

// The agent's tmux session: "tarnwick-<agent>".
std::string tmuxSessionName(std::string_view agent);

// Ends the tmux session with exactly this name; every failure is ignored.
void killTmuxSession(std::string_view name);

// What one tmux server holds: each pane's session and process, and each
// client's session and process (sessions by id: "$<n>").
struct TmuxServerView {
  std::vector<std::pair<std::string, pid_t>> panes;
  std::vector<std::pair<std::string, pid_t>> clients;
};

// Asks the tmux server listening at `socket`; nothing when it cannot be
// asked.
std::optional<TmuxServerView> askTmuxServer(const std::string& socket);

// Ends the session with this id on the server at `socket`.
void killTmuxSessionAt(const std::string& socket, std::string_view id);

// Whether the user's tmux server has a session with exactly this name.
bool tmuxSessionExists(std::string_view name);

}  // namespace process
