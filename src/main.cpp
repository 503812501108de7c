// The entry point: the wizard's run, the one error message, the hand-off.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalogue/catalogue.hpp"
#include "cli/keys.hpp"
#include "launch/launch.hpp"
#include "launch/search_path.hpp"
#include "store/timestamp.hpp"
#include "wizard/app.hpp"

#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION "unknown"
#endif

namespace {

enum ExitStatus { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2 };

constexpr std::string_view kUsageHead =
    "Usage: tarnwick [-h | --help | -V | --version | --keys | --forget PROVIDER]\n"
    "\n"
    "A full-screen wizard from a fresh login to a running AI coding agent: pick\n"
    "a provider, type its API key, pick a model and an agent or a plain shell,\n"
    "and confirm. Started again while the agent runs, it opens a status console\n"
    "instead. Any other option is refused; any other argument is ignored.\n"
    "\n"
    "Options:\n"
    "  --keys                     which providers have a stored key: the key's\n"
    "                             prefix and last characters, whether it has its\n"
    "                             provider's form, the file and its mode\n"
    "  --forget PROVIDER          removes that provider's stored key (its id or\n"
    "                             its name, in any case); the others stay\n"
    "  -h, --help                 this text\n"
    "  -V, --version              the version\n"
    "\n";

constexpr std::string_view kUsageTail =
    "Files:\n"
    "  ~/.tarnwick/state.json     the last launched agent session\n"
    "  ~/.tarnwick/launches.json  every launch whose agent may still run\n"
    "  ~/.tarnwick/secrets.json   the stored API keys, by provider (mode 0600)\n"
    "  ~/.tarnwick/tmux/          the sockets of agents that outlive their terminal\n"
    "  ~/.claude/settings.json, ~/.claude.json\n"
    "                             Claude Code's settings, prepared on each launch\n"
    "\n"
    "Environment:\n"
    "  HOME                       where ~/.tarnwick lives\n"
    "  SHELL                      the shell that runs the agent (default /usr/bin/zsh,\n"
    "                             else the login shell, else /bin/sh)\n"
    "  TARNWICK_LLM_KEY, TARNWICK_API_KEY\n"
    "                             the managed provider's credentials\n"
    "  NO_COLOR, CLICOLOR, CLICOLOR_FORCE, COLORTERM, TERM, CI\n"
    "                             the colours drawn\n"
    "  TARNWICK_EAST_ASIAN_WIDTH  1: ambiguous characters take two columns\n";

// The usage, with the catalogue's providers and agents (each agent with the
// command it runs).
std::string usage() {
  std::string providers;
  for (const catalogue::Provider& p : catalogue::providers())
    providers += (providers.empty() ? "" : ", ") + p.Name;
  std::string agents;
  for (const catalogue::AgentInfo& a : catalogue::agents()) {
    if (a.commandLine.empty())
      continue;
    agents +=
        (agents.empty() ? "" : ", ") + a.Name + " (" + std::string(a.commandLine.front()) + ")";
  }
  return std::string(kUsageHead) + "Providers: " + providers + "\nAgents:    " + agents + "\n\n" +
         std::string(kUsageTail);
}

int answer(const cli::Answer& a) {
  std::fwrite(a.out.data(), 1, a.out.size(), stdout);
  std::fwrite(a.err.data(), 1, a.err.size(), stderr);
  return std::fflush(stdout) == 0 ? a.status : kExitFailure;
}

// Whether keys can be read: standard input is a terminal, or the process
// has a controlling terminal to open.
bool hasTerminal() {
  if (isatty(STDIN_FILENO))
    return true;
  const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0)
    return false;
  ::close(terminal);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The options that answer and end; another option is a mistake said at
  // once, and any other argument is ignored.
  if (argc > 1) {
    const std::string_view first = argv[1];
    if (first == "--version" || first == "-V") {
      std::fputs("tarnwick " TARNWICK_VERSION "\n", stdout);
      return kExitSuccess;
    }
    if (first == "--help" || first == "-h") {
      const std::string text = usage();
      std::fwrite(text.data(), 1, text.size(), stdout);
      return kExitSuccess;
    }
    if (first == "--keys")
      return answer(cli::listKeys(tui::Environment::fromProcess()));
    if (first == "--forget" || first.starts_with("--forget=")) {
      const bool joined = first != "--forget";
      if (!joined && argc < 3) {
        const std::string text = "tarnwick: --forget needs a provider\n" + usage();
        std::fwrite(text.data(), 1, text.size(), stderr);
        return kExitUsage;
      }
      const std::string_view provider =
          joined ? first.substr(std::string_view("--forget=").size()) : std::string_view(argv[2]);
      return answer(cli::forgetKey(tui::Environment::fromProcess(), provider,
                                   store::currentLocalTime().unixSeconds));
    }
    if (first.size() > 1 && first.front() == '-' && first != "--") {
      const std::string text = "tarnwick: unknown option " + std::string(first) + "\n" + usage();
      std::fwrite(text.data(), 1, text.size(), stderr);
      return kExitUsage;
    }
  }
  // Without a terminal there is nothing to draw on or read keys from; a
  // terminal that cannot place the cursor (TERM=dumb, as in an editor's
  // shell buffer) cannot show the screens.
  if (!hasTerminal()) {
    std::fputs("tarnwick: needs a terminal to run in (over ssh: ssh -t HOST tarnwick)\n", stderr);
    return kExitFailure;
  }
  if (const char* term = std::getenv("TERM"); term != nullptr && std::string_view(term) == "dumb") {
    std::fputs("tarnwick: needs a full terminal; TERM=dumb cannot show its screens\n", stderr);
    return kExitFailure;
  }
  // A write to a closed pipe, or beyond the file size limit, fails with an
  // error that ends the run or the save cleanly, instead of a signal that
  // would leave the terminal raw or a file half written. The shell gets the
  // dispositions back.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction savedPipe {};
  struct sigaction savedFileSize {};
  sigaction(SIGPIPE, &ignore, &savedPipe);
  sigaction(SIGXFSZ, &ignore, &savedFileSize);

  // This process holds every stored key in memory: a crash or SIGQUIT
  // must not write them into a core file, wherever core dumps go. The
  // launched shell gets the user's own limit back (execve makes it
  // dumpable again by itself).
  struct rlimit userCoreLimit {};
  const bool coreLimitKnown = getrlimit(RLIMIT_CORE, &userCoreLimit) == 0;
  if (coreLimitKnown) {
    const struct rlimit noCore { 0, userCoreLimit.rlim_max };
    setrlimit(RLIMIT_CORE, &noCore);
  }
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

  const tui::Environment env = tui::Environment::fromProcess();
  const wizard::RunResult result = wizard::runWizard(
      env, [&env] { return launch::missingAgents(env, launch::buildSettings()); });
  if (result.error) {
    // Standard error: the error may be that standard output cannot be
    // written to.
    std::fputs(("Alas, there's been an error: " + *result.error + "\n").c_str(), stderr);
    return kExitFailure;
  }
  const wizard::Model& m = result.model;
  if (m.actionToTake == wizard::Handoff::StopAgent) {
    // Stopped from the agent's own shell: ending that shell hangs up the
    // terminal, and the hang-up must not end this program halfway through
    // the stop, with processes of the launch still running.
    sigaction(SIGHUP, &ignore, nullptr);
    const std::size_t ended = wizard::stopAgent(wizard::StopAgent{m.session}, m.configDir);
    // The terminal may be gone with the agent's shell: a failed write is
    // no matter here.
    std::fputs((wizard::stopNotice(m.session.Agent, ended) + "\n").c_str(), stdout);
    if (!m.saveProblem.empty())
      std::fputs(("tarnwick: " + m.saveProblem + "\n").c_str(), stderr);
  } else if (m.actionToTake != wizard::Handoff::None) {
    sigaction(SIGPIPE, &savedPipe, nullptr);
    sigaction(SIGXFSZ, &savedFileSize, nullptr);
    if (coreLimitKnown)
      setrlimit(RLIMIT_CORE, &userCoreLimit);
    // launch and attach return only when their exec failed.
    const bool shell = m.actionToTake == wizard::Handoff::OpenShell;
    const std::string failure =
        m.actionToTake == wizard::Handoff::Attach
            ? launch::attach(m.tmux, m.configDir, m.session, env)
            : launch::launch(
                  {shell ? launch::Start::Shell : launch::Start::Agent, m.session, m.secrets,
                   m.workFolder, m.home, false, !shell && m.durable ? m.tmux : std::string(), 0,
                   result.lightBackground},
                  m.configDir, env);
    std::fputs((failure + "\n").c_str(), stderr);
    return kExitFailure;
  }
  return kExitSuccess;
}
