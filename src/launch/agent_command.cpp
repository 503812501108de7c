#include "launch/agent_command.hpp"

#include "catalogue/catalogue.hpp"
#include "launch/adapters.hpp"
#include "launch/route_names.hpp"
#include "launch/shell_words.hpp"
#include "process/process_tree.hpp"
#include "tui/display_width.hpp"
#include "tui/screen_diff.hpp"

namespace launch {

namespace {

// Below this many columns rows are not broken: nothing would fit anyway.
constexpr int kNarrowestBreak = 20;

// The agent runs as a job of a shell with job control, so that an agent
// that suspends itself (its own ctrl+z) gives the terminal back instead of
// freezing it: the user gets an interactive shell, and leaving it resumes
// the agent. The launch's own shell cannot do this: a non-interactive zsh
// ignores `set -m`, so /bin/sh does it, which also hands the terminal back
// to the launch's shell when it ends. Its status is the agent's.
// A command that is not there is the fallback's to say, in the program's
// words (not "/bin/sh: 1: eval: opencode: not found" before them).
constexpr std::string_view kSuspendableRun =
    "line=$TARNWICK_AGENT_LINE; unset TARNWICK_AGENT_LINE; set -m 2>/dev/null; "
    "eval \"set -- $line\"; command -v \"$1\" >/dev/null 2>&1 || exit 127; "
    "eval \"$line\"; s=$?; "
    "while jobs %1 >/dev/null 2>&1; do "
    "printf '\\n%s\\n' 'The agent is suspended: leave this shell (exit) to resume it.'; "
    "\"$SHELL\"; fg %1 >/dev/null; s=$?; done; exit $s";

// What the agent may have left on in its terminal, turned off: the kitty
// keyboard mode it pushed, xterm's modifyOtherKeys, focus and mouse
// reports, bracketed paste; the cursor shown; the main screen back.
constexpr std::string_view kGiveBack =
    "\\033[<u\\033[>4m\\033[?1004l\\033[?1000l\\033[?1002l\\033[?1003l\\033[?1006l"
    "\\033[?2004l\\033[?25h\\033[?1049l";

// `text` as printf statements, one per row of the terminal it must fit.
std::string printRows(std::string_view text, int columns) {
  if (columns < kNarrowestBreak)
    return printLine(text);
  std::string out;
  for (const std::string& row : tui::wrapLine(text, columns, false, ""))
    out += (out.empty() ? "" : " ") + printLine(row);
  return out;
}

}  // namespace

std::string agentCmdLine(const store::SessionState& session, const LaunchSettings& settings,
                         std::string_view trustedFolder) {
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
    for (std::string& word :
         adapter.arguments({*provider, *agent, model, {}, settings, trustedFolder}))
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

std::string agentCommand(std::string_view cmdLine, const AgentEnd& end) {
  // The fallback runs when the agent fails or cannot be started: the user
  // is left in an interactive shell in the same process. That shell is not
  // the agent: it gets no launch mark, so the record no longer counts as a
  // running agent and a stop never signals it. Only a command the shell
  // could not find or run (127, 126) may be missing, and is named with what
  // installs it when that is known; any other status is the agent's own end
  // (a question declined, a crash, ctrl+c) and is said as that.
  const std::string quoted = "\"" + std::string(cmdLine) + "\"";
  std::string notFound = printRows(
      "⚠️  Failed to start agent: " + quoted + " (Maybe not installed?)", end.columns);
  if (!end.installCommand.empty())
    notFound += " " + printRows("Install it with: " + std::string(end.installCommand), end.columns);
  // The status has at most three digits; a line too wide with them puts
  // the command line on rows of its own.
  constexpr std::string_view kExited = "⚠️  Agent exited with status ";
  std::string exited = printLineAround(kExited, "tarnwick_status", ": " + quoted);
  if (end.columns >= kNarrowestBreak &&
      tui::textWidth(std::string(kExited) + "255: " + quoted, false) > end.columns) {
    exited =
        printLineAround(kExited, "tarnwick_status", ":") + " " + printRows(quoted, end.columns);
  }
  // Stopped from the console, the launch's shell gets SIGTERM: once the
  // agent has ended it gives the terminal back, says so, and ends with the
  // status a signal gives, so that the shell it was started from prints
  // its prompt rather than "Terminated" over the agent's screen.
  const std::string stopped = "printf '" + std::string(kGiveBack) + "'; " +
                              printLine(process::stoppedLine(end.agent)) + " exit 143";
  return "trap " + shellQuote(stopped) + " TERM; TARNWICK_AGENT_LINE=" + shellQuote(cmdLine) +
         " /bin/sh -c " + shellQuote(kSuspendableRun) + " || { tarnwick_status=$?; trap - TERM; " +
         printLine("") + " case $tarnwick_status in 126|127) " + notFound + " ;; *) " + exited +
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
