// The hand-over: records an agent session, prints the one line and replaces
// the program with the user's shell. Returns only when the exec failed.
#pragma once

#include <vector>

#include "catalogue/catalogue.hpp"
#include "launch/launch_plan.hpp"
#include "store/session.hpp"

namespace launch {

// The OpenRouter address and the PATH prefix this build was configured with.
LaunchSettings buildSettings();

// Composes the plan for the final choice and execs it. For an agent the
// session is first saved under `configDir` with this process's id, which the
// shell keeps. Returns only when the exec failed: the record is then set
// back to not running, and the result is the line that says why.
// An agent to outlive this terminal (`input.tmux` set) starts in a tmux
// session of its own, recorded with the pane's process, and this process
// becomes the terminal's tmux client; when tmux cannot start the session,
// the agent runs in this terminal as any other, after a line that says why.
std::string launch(const LaunchInput& input, const std::string& configDir,
                   const tui::Environment& env);

// Gives the terminal to the tmux session of a launch that outlives its
// terminal (this process becomes its tmux client). Returns only when tmux
// could not be run: the line that says why.
std::string attach(const std::string& tmux, const std::string& configDir,
                   const store::SessionState& session, const tui::Environment& env);

}  // namespace launch
