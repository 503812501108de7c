#include "process/tmux.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "tui/text.hpp"

extern char** environ;

namespace process {

namespace {

// Runs the program with its input and errors on the null device, and its
// output into `output` when given (else the null device too).
bool run(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty())
    return false;
  int pipeEnds[2] = {-1, -1};
  if (output != nullptr && pipe2(pipeEnds, O_CLOEXEC) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output != nullptr) {
    ::close(pipeEnds[1]);
    if (spawned == 0) {
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0) {
          output->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          break;
        }
      }
    }
    ::close(pipeEnds[0]);
  }
  if (spawned != 0)
    return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

bool tmuxSessionExists(std::string_view name) {
  return runQuietly({"tmux", "has-session", "-t", "=" + std::string(name)});
}

void killTmuxSession(std::string_view name) {
  // "=" asks tmux for this exact name: a name from a file must not match
  // other sessions as a prefix or a pattern.
  runQuietly({"tmux", "kill-session", "-t", "=" + std::string(name)});
}

}  // namespace process
