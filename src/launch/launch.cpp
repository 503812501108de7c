#include "launch/launch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "launch/search_path.hpp"
#include "launch/shell_choice.hpp"
#include "process/proc.hpp"
#include "process/process_tree.hpp"
#include "store/store.hpp"

#ifndef TARNWICK_OPENROUTER_BASE_URL
#define TARNWICK_OPENROUTER_BASE_URL "https://openrouter.ai"
#endif
#ifndef TARNWICK_LAUNCH_PATH
#define TARNWICK_LAUNCH_PATH "/root/.asdf/shims:/root/.bun/bin:/usr/local/bin:/usr/bin:/bin"
#endif

namespace launch {

namespace {

std::vector<char*> cStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings)
    out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

LaunchSettings buildSettings() {
  return {TARNWICK_OPENROUTER_BASE_URL, TARNWICK_LAUNCH_PATH};
}

std::string launch(const LaunchInput& input, const std::string& configDir,
                   const tui::Environment& env) {
  LaunchInput final = input;
  final.anothersHome = store::isAnothersHome(final.home);
  store::Written recorded;
  if (final.start == Start::Agent) {
    // execve keeps the process id and its start, so the recorded id and
    // start ticks become the shell's.
    final.session.PID = getpid();
    if (const auto self = process::readProcStat(getpid()))
      final.session.StartTicks = self->startTicks;
    // The earlier launches whose agents still run stay listed beside it.
    recorded = store::recordLaunch(configDir, final.session, process::isRecordedAgent);
  }
  LaunchSettings settings = buildSettings();
  if (!env.isSetNonEmpty("SHELL")) {
    const std::optional<std::string> passwd = store::readWholeFile("/etc/passwd");
    const std::optional<store::UserEntry> user =
        passwd ? store::findUser(*passwd, geteuid()) : std::nullopt;
    settings.defaultShell =
        defaultShell(isRunnableFile, user ? std::string_view(user->shell) : std::string_view());
  }
  const LaunchPlan plan = composeLaunch(final, env, settings);
  std::fputs((plan.line + "\n").c_str(), stdout);
  std::fflush(stdout);  // nothing buffered survives the exec
  if (!recorded) {
    // The agent runs all the same, but no later start will find it.
    std::fputs(("tarnwick: the session was not recorded (" + recorded.reason +
                "); the status console will not know this agent\n")
                   .c_str(),
               stderr);
    std::fflush(stderr);
  }
  // Keys were read from the controlling terminal when standard input was a
  // pipe or a file; the agent and the shell get that terminal too, so they
  // are interactive (redirected output stays as it is).
  if (!isatty(STDIN_FILENO)) {
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    if (terminal >= 0) {
      dup2(terminal, STDIN_FILENO);
      if (terminal != STDIN_FILENO)
        ::close(terminal);
    }
  }
  // What was typed ahead of the confirmation (a second enter) and a
  // terminal's late answer to the background query belong to the wizard:
  // the agent's first input must be the user's next key, not these.
  if (isatty(STDIN_FILENO))
    tcflush(STDIN_FILENO, TCIFLUSH);
  auto argv = cStrings(plan.argv);
  auto envp = cStrings(plan.env);
  execve(plan.program.c_str(), argv.data(), envp.data());
  const int reason = errno;
  if (final.start == Start::Agent) {
    // The recorded process is this one, about to end: no agent runs.
    store::SessionState ended = final.session;
    ended.IsRunning = false;
    store::forgetLaunch(configDir, final.session, ended);
  }
  return "tarnwick: cannot start the shell " + plan.program + ": " + std::strerror(reason);
}

}  // namespace launch
