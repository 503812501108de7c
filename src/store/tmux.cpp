/*
 * Both session functions hand tmux an argument vector through runQuietly, with no shell between,
 * so a session name needs no quoting; only success or failure comes back, which killTmuxSession
 * drops.
 */
#include "store/tmux.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace store {

bool runQuietly(const std::vector<std::string>& argv) {
  if (argv.empty())
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  // These pointers borrow argv's strings, so argv must stay unchanged until the spawn returns.
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return false;
  int status = 0;
  // A signal can interrupt the wait with EINTR; waiting again reaps the child, which would
  // otherwise stay a zombie.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return false;
  }
  // A child killed by a signal has no exit status, so it counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// False also when tmux could not be started, so it does not prove the session is gone.
bool tmuxSessionExists(std::string_view name) {
  return runQuietly({"tmux", "has-session", "-t", "=" + std::string(name)});
}

void killTmuxSession(std::string_view name) {
  // "=" asks tmux for this exact name: a name from a file must not match
  // other sessions as a prefix or a pattern.
  runQuietly({"tmux", "kill-session", "-t", "=" + std::string(name)});
}

}  // namespace store
