// The one child program the wizard runs and waits for: tmux, to end the
// agent's session or, at a stop, to ask a tmux server the launch started
// what it holds. Its input and errors are the null device. Also the names
// of the agents' tmux sessions, and the program's own tmux servers: one per
// launch that outlives its terminal, listening in a folder of the store
// that only the user can enter.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tui/environment.hpp"

namespace process {

// Runs a program found on PATH with its input and errors on the null
// device, its output dropped, and waits for it, a second at most (a tmux
// server that does not answer must not freeze the program: the client is
// then killed). False when it could not be started, did not exit with
// status 0 or took longer.
bool runQuietly(const std::vector<std::string>& argv);

// Runs a program (argv[0] a path, or found on PATH) with the environment
// `env` and its input and errors on the null device: what it printed, or
// nothing when it could not be started, did not exit with status 0 or ran
// beyond 15 seconds.
std::optional<std::string> runForOutput(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& env);

// Whether an agent id from a file may name a tmux session or appear in a
// command the user copies: letters, digits, "-" and "_" only, so that no
// tmux target syntax (":", ".", a leading "=") and no shell syntax gets in.
bool isPlainAgentId(std::string_view agent);

// The agent's tmux session: "tarnwick-<agent>".
std::string tmuxSessionName(std::string_view agent);

// Ends the tmux session with exactly this name; every failure is ignored.
void killTmuxSession(std::string_view name);

// The processes of the panes of the session with exactly this name on the
// user's tmux server; none when there is no such session.
std::vector<pid_t> tmuxSessionPanes(std::string_view name);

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

// The names of the sessions on the user's tmux server, in one question (none
// when there is no server, or it does not answer).
std::vector<std::string> tmuxSessionNames();

// tmux's path on the PATH of `env` (a standard one when that is unset or
// empty); nothing when it is not installed.
std::optional<std::string> findTmux(const tui::Environment& env);

// The session of a new launch of `agent` that outlives its terminal:
// "tarnwick-<agent>", else "tarnwick-<agent>-2", "-3", ...: the first name
// that no launch in `taken` has, so that two launches of one agent never
// share a session.
std::string durableSessionName(std::string_view agent, const std::vector<std::string>& taken);

// The socket of the program's own tmux server that holds `session`: one
// server per launch, in store::tmuxSocketDir.
std::string durableSocket(std::string_view configDir, std::string_view session);

// The sessions whose servers still listen there: those of the launches
// whose agents run, and of any whose pane lives on without the agent (the
// shell a failed agent fell back to).
std::vector<std::string> durableSessionsInUse(std::string_view configDir);

// The command line that gives a terminal to that session.
std::vector<std::string> attachCommand(std::string_view tmux, std::string_view socket,
                                       std::string_view session);

// The same command as the user types it: the socket with the home as "~",
// quoted where the shell would split or expand it.
std::string attachHint(std::string_view socket, std::string_view home);

// Whether the terminal runs inside that server (the TMUX variable of a
// pane names its server's socket first).
bool insideServer(std::string_view tmuxVariable, std::string_view socket);

// Whether a server listens at the socket: true, false (no file, or nothing
// listening there), nothing when that cannot be told.
std::optional<bool> serverListens(std::string_view socket);

// Sends every terminal attached to that session away, each ending with
// `line` (a plain text: it is put in a shell command) in place of tmux's
// own "[exited]".
void detachDurableClients(std::string_view socket, std::string_view session, std::string_view line);

// Ends the session on the program's own server; the server ends with its
// last session. Every failure is ignored.
void endDurableSession(std::string_view socket, std::string_view session);

}  // namespace process
