#include "launch/launch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "launch/agent_files.hpp"
#include "launch/durable.hpp"
#include "launch/handed_environment.hpp"
#include "launch/search_path.hpp"
#include "launch/shell_choice.hpp"
#include "process/proc.hpp"
#include "process/process_tree.hpp"
#include "process/tmux.hpp"
#include "store/paths.hpp"
#include "store/store.hpp"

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

// Whether the machine has a terminal description of this name, where
// ncurses looks for one.
bool hasTerminfo(std::string_view name) {
  if (name.empty())
    return false;
  const std::string leaf = std::string(1, name.front()) + "/" + std::string(name);
  for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    struct stat st {};
    if (stat((std::string(dir) + "/" + leaf).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      return true;
  }
  return false;
}

// The terminal's size as the kernel has it; 0 when there is none.
std::pair<int, int> terminalSize() {
  struct winsize size {};
  for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
      return {size.ws_col, size.ws_row};
  }
  return {0, 0};
}

// The folder of the program's own tmux sockets, made for this user alone;
// why not when it cannot be.
std::optional<std::string> socketDirProblem(const std::string& dir) {
  if (!store::makeDirectories(dir, 0700))
    return dir + " cannot be created";
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    return dir + " is not a folder of this user's own";
  if ((st.st_mode & 0077) != 0 && chmod(dir.c_str(), 0700) != 0)
    return dir + " is open to others";
  return std::nullopt;
}

// The longest socket path a Unix socket address holds, with its end.
constexpr std::size_t kSocketPathLimit = 107;

// Starts the launch's session on a server of its own, detached: the
// recorded process is the pane's (its id and start), and the terminal is
// attached to it afterwards. Nothing, with the reason, when tmux could not
// start it: the launch then runs in this terminal.
struct DurableStart {
  store::SessionState session;
  std::string socket;
  std::string problem;
};
DurableStart startDurable(const LaunchInput& in, const std::string& configDir,
                          const tui::Environment& env, const LaunchPlan& plan,
                          std::pair<int, int> size) {
  DurableStart out{in.session, {}, {}};
  const std::string dir = store::tmuxSocketDir(configDir);
  if (auto problem = socketDirProblem(dir)) {
    out.problem = *problem;
    return out;
  }
  out.session.TmuxSession =
      process::durableSessionName(in.session.Agent, process::durableSessionsInUse(configDir));
  out.socket = process::durableSocket(configDir, out.session.TmuxSession);
  if (out.socket.size() > kSocketPathLimit) {
    out.problem = "the path of its socket is too long (" + out.socket + ")";
    return out;
  }
  const auto [columns, rows] = size;
  const std::vector<std::string> argv =
      durableStartCommand({in.tmux, out.socket, out.session.TmuxSession},
                          terminalShape(env, columns, rows, hasTerminfo), in.folder.path, plan);
  const std::optional<std::string> printed =
      process::runForOutput(argv, durableEnvironment(plan.env, in.session.StartedAt));
  const long pane = printed ? std::strtol(printed->c_str(), nullptr, 10) : 0;
  const auto stat = pane > 1 ? process::readProcStat(static_cast<pid_t>(pane)) : std::nullopt;
  if (!stat) {
    out.problem = "tmux could not start the session";
    return out;
  }
  out.session.PID = pane;
  out.session.StartTicks = stat->startTicks;
  return out;
}

// Gives the terminal what its reader left in it: keys were read from the
// controlling terminal when standard input was a pipe or a file, and the
// agent and the shell get that terminal too, so they are interactive
// (redirected output stays as it is). What was typed ahead of the
// confirmation (a second enter) and a terminal's late answer to the
// background query belong to the wizard: the agent's first input must be
// the user's next key, not these.
void handTerminalOn() {
  if (!isatty(STDIN_FILENO)) {
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    if (terminal >= 0) {
      dup2(terminal, STDIN_FILENO);
      if (terminal != STDIN_FILENO)
        ::close(terminal);
    }
  }
  if (isatty(STDIN_FILENO))
    tcflush(STDIN_FILENO, TCIFLUSH);
}

// The signals that end a program (a hang-up as the link drops just as
// enter is pressed, a TERM, a ctrl+c, a quit) are held from the start of
// the hand-over to the exec, so that the records and the agents' files are
// written whole, never cut off by one. The mask is given back right before
// the exec: the shell and the agent must hear them; one held meanwhile then
// ends this process, with every file whole.
sigset_t gHandOverMask;
bool gSignalsHeld = false;

void holdEndSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signo : {SIGHUP, SIGTERM, SIGINT, SIGQUIT})
    sigaddset(&ending, signo);
  gSignalsHeld = sigprocmask(SIG_BLOCK, &ending, &gHandOverMask) == 0;
}

void releaseEndSignals() {
  if (gSignalsHeld)
    sigprocmask(SIG_SETMASK, &gHandOverMask, nullptr);
  gSignalsHeld = false;
}

void say(std::FILE* stream, const std::string& line) {
  std::fputs((line + "\n").c_str(), stream);
  std::fflush(stream);  // nothing buffered survives the exec
}

}  // namespace

std::string attach(const std::string& tmux, const std::string& configDir,
                   const store::SessionState& session, const tui::Environment& env) {
  if (tmux.empty())
    return "tarnwick: tmux is not installed; the agent runs on in tmux session " +
           session.TmuxSession;
  handTerminalOn();
  const std::vector<std::string> argv = process::attachCommand(
      tmux, process::durableSocket(configDir, session.TmuxSession), session.TmuxSession);
  // Inside tmux the agent's session is shown nested in the pane (tmux
  // refuses that while TMUX names the outer server): the outer prefix
  // stays ctrl+b, the inner one is ctrl+b pressed twice.
  const std::vector<std::string> outside = applySettings(env.entries(), {{"TMUX", std::nullopt}});
  auto args = cStrings(argv);
  auto envp = cStrings(outside);
  releaseEndSignals();
  execve(tmux.c_str(), args.data(), envp.data());
  return "tarnwick: cannot run " + tmux + ": " + std::strerror(errno);
}

std::string launch(const LaunchInput& input, const std::string& configDir,
                   const tui::Environment& env) {
  holdEndSignals();
  LaunchInput final = input;
  final.anothersHome = store::isAnothersHome(final.home);
  // The folder is trusted as the confirmation said only while that is still
  // true now, right before Claude Code's files are prepared: a mode, an
  // owner or a folder above may have changed while the screen was open.
  if (final.folder.trust == store::FolderTrust::Trusted) {
    const store::WorkFolder now = store::currentWorkFolder(final.home);
    if (now.path != final.folder.path || now.trust != store::FolderTrust::Trusted)
      final.folder.trust = now.path == final.folder.path ? now.trust : store::FolderTrust::Unknown;
  }
  for (const std::string& line : prepareFiles(agentFiles(final, env)))
    say(stderr, line);
  const std::pair<int, int> size = terminalSize();
  final.columns = size.first;
  store::Written recorded;
  LaunchSettings settings = buildSettings();
  if (!env.isSetNonEmpty("SHELL")) {
    const std::optional<std::string> passwd = store::readWholeFile("/etc/passwd");
    const std::optional<store::UserEntry> user =
        passwd ? store::findUser(*passwd, geteuid()) : std::nullopt;
    settings.defaultShell =
        defaultShell(isRunnableFile, user ? std::string_view(user->shell) : std::string_view());
  }
  if (final.start == Start::Agent && !final.tmux.empty()) {
    // The agent is to outlive this terminal: it starts in a session of its
    // own, and this process becomes the terminal's tmux client.
    const DurableStart durable =
        startDurable(final, configDir, env, composeLaunch(final, env, settings), size);
    if (durable.problem.empty()) {
      const store::Written saved =
          store::recordLaunch(configDir, durable.session, process::isRecordedAgent);
      say(stdout, "Launching agent in tmux session " + durable.session.TmuxSession +
                      " (detach: ctrl+b d)...");
      if (!saved) {
        say(stderr, "tarnwick: the session was not recorded (" + saved.reason +
                        "); attach to it with " + process::attachHint(durable.socket, final.home));
      }
      const std::string failure = attach(final.tmux, configDir, durable.session, env);
      return failure + "; the agent runs on in tmux session " + durable.session.TmuxSession;
    }
    say(stderr, "tarnwick: the agent cannot outlive this terminal: " + durable.problem);
  }
  if (final.start == Start::Agent) {
    // execve keeps the process id and its start, so the recorded id and
    // start ticks become the shell's; no tmux session of its own (the
    // session may come from the record of a launch that had one).
    final.session.TmuxSession.clear();
    final.session.PID = getpid();
    if (const auto self = process::readProcStat(getpid()))
      final.session.StartTicks = self->startTicks;
    // The earlier launches whose agents still run stay listed beside it.
    recorded = store::recordLaunch(configDir, final.session, process::isRecordedAgent);
  }
  const LaunchPlan plan = composeLaunch(final, env, settings);
  say(stdout, plan.line);
  if (!recorded) {
    // The agent runs all the same, but no later start will find it.
    say(stderr, "tarnwick: the session was not recorded (" + recorded.reason +
                    "); the status console will not know this agent");
  }
  handTerminalOn();
  auto argv = cStrings(plan.argv);
  auto envp = cStrings(plan.env);
  releaseEndSignals();
  execve(plan.program.c_str(), argv.data(), envp.data());
  const int reason = errno;
  holdEndSignals();  // the record is set back whole
  if (final.start == Start::Agent) {
    // The recorded process is this one, about to end: no agent runs.
    store::SessionState ended = final.session;
    ended.IsRunning = false;
    store::forgetLaunch(configDir, final.session, ended);
  }
  releaseEndSignals();
  return "tarnwick: cannot start the shell " + plan.program + ": " + std::strerror(reason);
}

}  // namespace launch
