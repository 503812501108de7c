#include "launch/agent_command.hpp"

#include "catalogue/catalogue.hpp"
#include "launch/adapters.hpp"
#include "launch/route_names.hpp"
#include "launch/shell_words.hpp"
#include "process/process_tree.hpp"

namespace launch {

namespace {

// The agent runs as a job of a shell with job control, so that an agent
// that suspends itself (its own ctrl+z) gives the terminal back instead of
// freezing it: the user gets an interactive shell, and leaving it resumes
// the agent. The launch's own shell cannot do this: a non-interactive zsh
// ignores `set -m`, so /bin/sh does it, which also hands the terminal back
// to the launch's shell when it ends. Its status is the agent's.
constexpr std::string_view kSuspendableRun =
    "line=$TARNWICK_AGENT_LINE; unset TARNWICK_AGENT_LINE; set -m 2>/dev/null; "
    "eval \"$line\"; s=$?; "
    "while jobs %1 >/dev/null 2>&1; do "
    "printf '\\n%s\\n' 'The agent is suspended: leave this shell (exit) to resume it.'; "
    "\"$SHELL\"; fg %1 >/dev/null; s=$?; done; exit $s";

}  // namespace

std::string agentCmdLine(const store::SessionState& session, const LaunchSettings& settings) {
  const catalogue::AgentInfo* agent = catalogue::findAgent(session.Agent);
  if (agent == nullptr || agent->commandLine.empty())
    return shellWord(session.Agent);
  const std::string model = agentModelName(session.Agent, session.Provider, session.Model);
  std::vector<std::string> words;
  for (std::string_view word : agent->commandLine)
    words.emplace_back(word == catalogue::kModelWord ? std::string_view(model) : word);
  const AgentAdapter& adapter = adapterFor(agent->adapter);
  if (const catalogue::Provider* provider = catalogue::findProvider(session.Provider);
      provider != nullptr && adapter.arguments) {
    for (std::string& word : adapter.arguments({*provider, *agent, model, {}, settings}))
      words.push_back(std::move(word));
  }
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty())
      out += ' ';
    out += shellWord(word);
  }
  return out;
}

std::string agentCommand(std::string_view cmdLine, std::string_view installCommand) {
  // The fallback runs when the agent fails or cannot be started: the user
  // is left in an interactive shell in the same process. That shell is not
  // the agent: it gets no launch mark, so the record no longer counts as a
  // running agent and a stop never signals it. Only a command the shell
  // could not find or run (127, 126) may be missing, and is named with what
  // installs it when that is known; any other status is the agent's own end
  // (a question declined, a crash, ctrl+c) and is said as that.
  const std::string quoted = "\"" + std::string(cmdLine) + "\"";
  std::string notFound =
      printLine("⚠️  Failed to start agent: " + quoted + " (Maybe not installed?)");
  if (!installCommand.empty())
    notFound += " " + printLine("Install it with: " + std::string(installCommand));
  return "TARNWICK_AGENT_LINE=" + shellQuote(cmdLine) + " /bin/sh -c " +
         shellQuote(kSuspendableRun) + " || { tarnwick_status=$?; " + printLine("") +
         " case $tarnwick_status in 126|127) " + notFound + " ;; *) " +
         printLineAround("⚠️  Agent exited with status ", "tarnwick_status", ": " + quoted) +
         " ;; esac; " + printLine("Dropping to shell...") + " unset " +
         std::string(process::kLaunchMarkVariable) + "; exec \"$SHELL\"; }";
}

// The platform's warning when a provider it provisions lacks every one of
// its variables.
std::string provisioningWarning(std::string_view providerID, const tui::Environment& env) {
  const catalogue::Provider* p = catalogue::findProvider(providerID);
  if (p == nullptr || catalogue::isProvisioned(*p, env))
    return {};
  return printLine(p->provisioningWarning);
}

}  // namespace launch
