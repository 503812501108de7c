// Where a launch looks for the agents: the build's PATH prefix in front of
// the PATH the shell receives (a standard one when that is unset or empty),
// the statement that sets it in the command text, and the look at start for
// the agents it would not find.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "launch/launch_plan.hpp"
#include "tui/environment.hpp"

namespace launch {

// The PATH handed on when the program's own was unset or empty (a shell
// would otherwise fall back to a built-in one that may hold ".").
inline constexpr std::string_view kDefaultPath =
    "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// The PATH statement: the prefix in front of the PATH the shell received,
// which follows only when it is not empty (an empty entry, or a trailing
// ":", would put the working directory on the agent's PATH). The prefix is
// a build setting, written between double quotes with what is special
// there escaped.
std::string pathStatement(std::string_view prefix);

// The directories the launch's shell looks for the agent in, in order: the
// prefix, then the PATH the shell receives (a standard one when the
// program's own is unset or empty).
std::vector<std::string> launchSearchPath(const tui::Environment& env,
                                          const LaunchSettings& settings);

// Whether `path` is a file this process could run, as a shell's search
// would find it.
bool isRunnableFile(const std::string& path);

// The agents whose command is not an executable file in any directory of
// the launch's search path: what the launch's shell would not find.
std::vector<catalogue::AgentId> missingAgents(const tui::Environment& env,
                                              const LaunchSettings& settings);

}  // namespace launch
