// The one child program the wizard runs and waits for: tmux, to end the
// agent's session. Quiet: its input, output and errors are the null device.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace store {

// Runs a program found on PATH with its input, output and errors on the
// null device, and waits for it. False when it could not be started or did
// not exit with status 0.
bool runQuietly(const std::vector<std::string>& argv);

// Ends the tmux session with exactly this name; every failure is ignored.
void killTmuxSession(std::string_view name);

// Whether the user's tmux server has a session with exactly this name.
bool tmuxSessionExists(std::string_view name);

}  // namespace store
