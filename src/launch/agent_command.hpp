// The command text that runs the agent: its command line with the model
// and its adapter's arguments, the job-control run that survives the
// agent's own ctrl+z, and the fallback to the user's shell when it fails.
// No key and no value from the environment is written into it.
#pragma once

#include <string>
#include <string_view>

#include "launch/launch_plan.hpp"
#include "store/session.hpp"
#include "tui/environment.hpp"

namespace launch {

// The agent's command line with its model argument and its adapter's
// arguments; `trustedFolder` as the adapters take it.
std::string agentCmdLine(const store::SessionState& session, const LaunchSettings& settings,
                         std::string_view trustedFolder = {});

// What the command text says at the agent's end, and the terminal width
// its lines are broken to (0: not known, not broken).
struct AgentEnd {
  std::string_view agent;           // the agent's id, in the stop's line
  std::string_view installCommand;  // what installs it; empty: not known
  int columns = 0;
};

// The agent's command line run by the launched shell, with its fallback
// to the user's interactive shell when it fails or cannot be started: the
// lines that say why, with the install command for a command that was not
// found, each broken at spaces to fit the terminal. A stop from the
// console (SIGTERM to the launch's shell) gives the terminal back from the
// agent's modes and says so in one line.
std::string agentCommand(std::string_view cmdLine, const AgentEnd& end);

// The platform's warning line when a provider it provisions lacks every
// one of its variables; empty otherwise.
std::string provisioningWarning(std::string_view providerID, const tui::Environment& env);

}  // namespace launch
