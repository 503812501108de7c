// A launch that outlives the terminal it was started in: the command text
// runs in a tmux session of its own, on a tmux server of the program's own
// (its socket in a folder only the user can enter, never the user's own
// server), and the terminal is then attached to it. A dropped connection,
// a closed window or tmux's detach leave the agent running. Composed here
// as pure functions; launch.cpp runs them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "launch/launch_plan.hpp"
#include "tui/environment.hpp"

namespace launch {

// Where the session goes: tmux's path, the server's socket, the name.
struct DurableTarget {
  std::string tmux;
  std::string socket;
  std::string session;
};

// What the agents inside the session draw on: the window's size (0: not
// known, tmux's default), TERM inside (an entry terminfo has; empty: tmux's
// default) and the outer terminal's TERM when it shows 24-bit colour (so
// that tmux passes it on), empty otherwise.
struct TerminalShape {
  int columns = 0;
  int rows = 0;
  std::string inner;
  std::string trueColorOuter;
};

// The shape for the terminal the program ran in: `hasTerminfo` tells which
// terminal descriptions the machine has.
TerminalShape terminalShape(const tui::Environment& env, int columns, int rows,
                            const std::function<bool(std::string_view)>& hasTerminfo);

// The tmux command line that starts the server with its options (no user
// configuration: the keys are tmux's defaults, detach is ctrl+b d; no
// status line, so the agent has the whole window; a short escape time, so
// that esc reaches the agent at once) and the session, detached, and prints
// the pane's process id. The pane runs a short /bin/sh prologue that
// completes the launch's mark with its own process id, the id the record
// names, and replaces itself with the plan's shell and command text. No key
// is in it: keys travel in the environment, which the server takes as its
// own (durableEnvironment).
std::vector<std::string> durableStartCommand(const DurableTarget& target,
                                             const TerminalShape& shape, const std::string& folder,
                                             const LaunchPlan& plan);

// The environment the server starts with: the plan's, with the launch's
// mark left for the pane to complete ("@<start time>").
std::vector<std::string> durableEnvironment(std::vector<std::string> env,
                                            std::string_view startedAt);

}  // namespace launch
