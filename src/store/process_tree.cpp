#include "store/process_tree.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "store/proc.hpp"
#include "store/timestamp.hpp"

namespace store {

bool isPidRunning(std::int64_t pid, std::string_view startedAt) {
  // Ids beyond pid_t would be cut short by kill(): 2^32 + 1 must not become init.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
    return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0)
    return false;

  const auto stat = readProcStat(static_cast<pid_t>(pid));
  if (!stat)
    return true;
  if (stat->state == 'Z' || stat->state == 'X')
    return false;
  const auto recorded = parseRfc3339(startedAt);
  const auto started = processStartTime(static_cast<pid_t>(pid));
  if (!recorded || !started)
    return true;
  // One second of slack for the rounding of both clocks.
  return *started <= *recorded + 1;
}

void stopProcessTree(pid_t pid) {
  const pid_t self = getpid();
  // Stop the tree first, so that nothing in it can start a process that the
  // scan would miss; scan again until no new process turns up.
  std::vector<pid_t> tree;
  if (pid != self)
    kill(pid, SIGSTOP);
  for (int round = 0; round < 8; ++round) {
    std::vector<pid_t> found = descendants(pid);
    bool grew = false;
    for (pid_t child : found) {
      if (child == self || std::find(tree.begin(), tree.end(), child) != tree.end())
        continue;
      kill(child, SIGSTOP);
      tree.push_back(child);
      grew = true;
    }
    if (!grew)
      break;
  }
  if (pid != self)
    kill(pid, SIGKILL);
  // Started from the agent's own shell, this program is one of the
  // descendants: it stays, to give the terminal back.
  for (pid_t child : tree)
    kill(child, SIGKILL);
}

}  // namespace store
