// Which shell a launch runs: the user's shell, with its fallbacks when
// SHELL is unset, and the POSIX shell that runs the command text when the
// user's is none.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "launch/launch_plan.hpp"
#include "tui/environment.hpp"

namespace launch {

// The shell for a user whose SHELL is unset or empty: /usr/bin/zsh where
// it can run, else the login shell of the user database when it can, else
// /bin/sh, which every system has.
std::string defaultShell(const std::function<bool(const std::string&)>& canRun,
                         std::string_view loginShell);

// The user's shell: SHELL, else the settings' default shell (else
// /usr/bin/zsh).
std::string userShell(const tui::Environment& env, const LaunchSettings& settings);

// The shell that runs the command text: the user's shell when it is a
// POSIX shell (sh, bash, zsh, dash, ksh and their kin), else /bin/sh. fish,
// tcsh, nushell and any shell that cannot be told by its name are kept for
// what is interactive (the fallback shell, Open Shell) through SHELL.
std::string commandShell(std::string_view userShell);

}  // namespace launch
