#include "process/tmux.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "store/paths.hpp"
#include "tui/text.hpp"

extern char** environ;

namespace process {

namespace {

// How long a question to tmux may take: a server that does not answer
// (stopped by a debugger, by `kill -STOP`, by a stop cut off between its
// rounds) must not freeze the program. Then the client is ended and the
// question counts as one that could not be asked.
constexpr std::chrono::milliseconds kQuestionPatience{1000};

// Runs the program with its input and errors on the null device, and its
// output into `output` when given (read and dropped otherwise); with the
// environment `env` when given, else this process's. A program that has
// not ended by `patience` is killed, and the run fails.
bool run(const std::vector<std::string>& argv, std::string* output,
         const std::vector<std::string>* env = nullptr,
         std::chrono::milliseconds patience = kQuestionPatience) {
  if (argv.empty())
    return false;
  int pipeEnds[2] = {-1, -1};
  if (pipe2(pipeEnds, O_CLOEXEC) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  if (env != nullptr) {
    for (const std::string& entry : *env)
      envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }
  // The child starts with no signal held, whatever this process holds at
  // the moment (the hand-over holds the ending ones): a tmux server passes
  // its mask on to every pane, and an agent must hear a hang-up and a TERM.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, args[0], &actions, &attributes, args.data(),
                                   env != nullptr ? envp.data() : environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  // Its output until it closes it (it ends), or until the patience is out.
  bool inTime = spawned == 0;
  const auto until = std::chrono::steady_clock::now() + patience;
  while (inTime) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd readable{pipeEnds[0], POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&readable, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0) {
      inTime = false;
      break;
    }
    char buffer[4096];
    const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    if (output != nullptr)
      output->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeEnds[0]);
  if (spawned != 0)
    return false;
  if (!inTime)
    kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return false;
  }
  return inTime && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// "<session id> <process id>" lines, as the formats below print them. Ids
// rather than names: tmux replaces what is not printable in the locale,
// a name with it, and "$<n>" names the session exactly.
std::vector<std::pair<std::string, pid_t>> sessionsAndIds(std::string_view text) {
  std::vector<std::pair<std::string, pid_t>> out;
  for (std::string_view line : tui::split(text, '\n')) {
    const std::size_t space = line.rfind(' ');
    if (space == std::string_view::npos)
      continue;
    const long id = std::strtol(std::string(line.substr(space + 1)).c_str(), nullptr, 10);
    if (id > 0)
      out.emplace_back(std::string(line.substr(0, space)), static_cast<pid_t>(id));
  }
  return out;
}

// `text` between single quotes, a shell word whatever it holds.
std::string singleQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

bool isPlainAgentId(std::string_view agent) {
  return !agent.empty() && std::all_of(agent.begin(), agent.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

std::string tmuxSessionName(std::string_view agent) {
  return "tarnwick-" + std::string(agent);
}

bool runQuietly(const std::vector<std::string>& argv) {
  return run(argv, nullptr);
}

std::optional<std::string> runForOutput(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& env) {
  // Starting a server takes longer than a question on a busy machine.
  std::string output;
  if (!run(argv, &output, &env, std::chrono::seconds(15)))
    return std::nullopt;
  return output;
}

std::optional<TmuxServerView> askTmuxServer(const std::string& socket) {
  std::string panes;
  std::string clients;
  if (!run({"tmux", "-S", socket, "list-panes", "-a", "-F", "#{session_id} #{pane_pid}"}, &panes) ||
      !run({"tmux", "-S", socket, "list-clients", "-F", "#{session_id} #{client_pid}"}, &clients))
    return std::nullopt;
  return TmuxServerView{sessionsAndIds(panes), sessionsAndIds(clients)};
}

void killTmuxSessionAt(const std::string& socket, std::string_view id) {
  run({"tmux", "-S", socket, "kill-session", "-t", std::string(id)}, nullptr);
}

std::vector<std::string> tmuxSessionNames() {
  std::string out;
  if (!run({"tmux", "list-sessions", "-F", "#{session_name}"}, &out))
    return {};
  std::vector<std::string> names;
  for (std::string_view line : tui::split(out, '\n')) {
    if (!line.empty())
      names.emplace_back(line);
  }
  return names;
}

std::optional<std::string> findTmux(const tui::Environment& env) {
  const std::string_view path = env.value("PATH");
  for (std::string_view dir :
       tui::split(path.empty() ? "/usr/local/bin:/usr/bin:/bin" : path, ':')) {
    if (dir.empty() || dir.front() != '/')
      continue;  // never the working directory
    std::string candidate = std::string(dir) + "/tmux";
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

std::string durableSessionName(std::string_view agent, const std::vector<std::string>& taken) {
  const std::string first = tmuxSessionName(agent);
  std::string name = first;
  for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n)
    name = first + "-" + std::to_string(n);
  return name;
}

std::string durableSocket(std::string_view configDir, std::string_view session) {
  return store::joinPath(store::tmuxSocketDir(configDir), session);
}

std::vector<std::string> durableSessionsInUse(std::string_view configDir) {
  std::vector<std::string> inUse;
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator(store::tmuxSocketDir(configDir), ignored)) {
    if (serverListens(entry.path().string()).value_or(true))
      inUse.push_back(entry.path().filename().string());
  }
  std::sort(inUse.begin(), inUse.end());
  return inUse;
}

std::vector<std::string> attachCommand(std::string_view tmux, std::string_view socket,
                                       std::string_view session) {
  // -u: the agent's UTF-8 reaches the terminal as it does outside tmux,
  // also where the locale does not name UTF-8 (tmux would draw "_").
  return {std::string(tmux),         "-u", "-S", std::string(socket), "attach-session", "-t",
          "=" + std::string(session)};
}

std::string attachHint(std::string_view socket, std::string_view home) {
  std::string_view rest = socket;
  const bool underHome = !home.empty() && home != "/" && socket.starts_with(home) &&
                         socket.size() > home.size() && socket[home.size()] == '/';
  if (underHome)
    rest = socket.substr(home.size());
  const bool plain = std::all_of(rest.begin(), rest.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '-' || c == '_';
  });
  // Quoted whole otherwise: no ~ inside quotes, the home is spelt out.
  const std::string shown = !plain      ? singleQuoted(socket)
                            : underHome ? "~" + std::string(rest)
                                        : std::string(rest);
  return "tmux -S " + shown + " attach";
}

bool insideServer(std::string_view tmuxVariable, std::string_view socket) {
  const std::size_t comma = tmuxVariable.find(',');
  return !socket.empty() && tmuxVariable.substr(0, comma) == socket;
}

void detachDurableClients(std::string_view socket, std::string_view session,
                          std::string_view line) {
  // tmux runs the command with the client's shell, once the client has
  // given the terminal back.
  run({"tmux", "-S", std::string(socket), "detach-client", "-s", "=" + std::string(session), "-E",
       "printf '%s\\n' " + singleQuoted(line)},
      nullptr);
}

std::optional<bool> serverListens(std::string_view socket) {
  const std::string path(socket);
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path)
    return std::nullopt;
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return std::nullopt;
  const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int reason = errno;
  ::close(fd);
  if (connected == 0)
    return true;
  if (reason == ECONNREFUSED || reason == ENOENT)
    return false;
  return std::nullopt;
}

void endDurableSession(std::string_view socket, std::string_view session) {
  const std::string path(socket);
  run({"tmux", "-S", path, "kill-session", "-t", "=" + std::string(session)}, nullptr);
  // tmux leaves its socket behind when its last session ends: once nothing
  // listens there (the server is gone, or on its way out), the file goes
  // too.
  for (int tries = 0; tries < 50; ++tries) {
    const std::optional<bool> listens = serverListens(path);
    if (!listens)
      return;
    if (!*listens) {
      ::unlink(path.c_str());
      return;
    }
    usleep(10'000);
  }
}

std::vector<pid_t> tmuxSessionPanes(std::string_view name) {
  std::string out;
  if (!run({"tmux", "list-panes", "-s", "-t", "=" + std::string(name), "-F", "#{pane_pid}"}, &out))
    return {};
  std::vector<pid_t> panes;
  for (std::string_view line : tui::split(out, '\n')) {
    pid_t pid = 0;
    if (!line.empty() &&
        std::from_chars(line.data(), line.data() + line.size(), pid).ec == std::errc{} && pid > 0)
      panes.push_back(pid);
  }
  return panes;
}

void killTmuxSession(std::string_view name) {
  // "=" asks tmux for this exact name: a name from a file must not match
  // other sessions as a prefix or a pattern.
  runQuietly({"tmux", "kill-session", "-t", "=" + std::string(name)});
}

}  // namespace process
