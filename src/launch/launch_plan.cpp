/*
 * Turns the final choice into the program, arguments and environment that launch() passes to
 * execve, and separately lists the file edits made before it. Both parts read the same
 * LaunchInput, so launch() settles anothersHome and the folder's trust before calling either.
 * Composing starts no process, so launch() can compose for tmux and again when that start fails.
 */
#include "launch/launch_plan.hpp"

#include "catalogue/catalogue.hpp"
#include "launch/adapters.hpp"
#include "launch/agent_command.hpp"
#include "launch/handed_environment.hpp"
#include "launch/search_path.hpp"
#include "launch/shell_choice.hpp"
#include "launch/shell_words.hpp"

namespace launch {

LaunchPlan composeLaunch(const LaunchInput& in, const tui::Environment& env,
                         const LaunchSettings& settings) {
  const std::string shell = userShell(env, settings);
  // In another user's home (root run with their HOME) no agent's file is
  // created or replaced (agentFiles): said in one line.
  std::string prefix = pathStatement(settings.pathPrefix);
  if (in.anothersHome) {
    prefix += printLine("tarnwick: " + in.home +
                        " belongs to another user; no agent files are written there");
  }
  LaunchPlan plan;
  std::string command;
  if (in.start == Start::Shell) {
    plan.line = "Dropping into shell...";
    command = prefix + "\"$SHELL\" -i";
  } else {
    plan.line = "Launching agent directly via shell...";
    const std::string cmdLine = agentCmdLine(in.session, settings, trustedFolder(in));
    // The warning precedes the PATH statement; the agent's command follows it and so runs with the
    // prefix in place.
    command += provisioningWarning(in.session.Provider, env);
    command += prefix;
    const catalogue::AgentInfo* agent = catalogue::findAgent(in.session.Agent);
    // An agent the catalogue does not know still gets its command, with an empty install command.
    command += agentCommand(
        cmdLine, {in.session.Agent, agent != nullptr ? agent->installCommand : "", in.columns});
  }
  plan.exports = handedExports(in, env, settings, shell);
  plan.program = commandShell(shell);
  plan.argv = {plan.program, "-c", command};
  plan.env = applySettings(env.entries(), plan.exports);
  return plan;
}

// The view points into the input's own path, so it must not outlive that input.
std::string_view trustedFolder(const LaunchInput& in) {
  return in.folder.trust == store::FolderTrust::Trusted ? std::string_view(in.folder.path)
                                                        : std::string_view();
}

std::vector<FileEdit> agentFiles(const LaunchInput& in, const tui::Environment& env) {
  std::vector<FileEdit> out;
  if (in.anothersHome || in.home.empty())
    return out;
  for (const catalogue::AgentInfo& agent : catalogue::agents()) {
    // An adapter with no files function is skipped, since there is nothing to call.
    if (const AgentAdapter& adapter = adapterFor(agent.adapter); adapter.files) {
      for (FileEdit& file : adapter.files(in, env))
        out.push_back(std::move(file));
    }
  }
  return out;
}

}  // namespace launch
