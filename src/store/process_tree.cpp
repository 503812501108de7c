#include "store/process_tree.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "store/proc.hpp"
#include "store/timestamp.hpp"

namespace store {

bool isRecordedAgent(const SessionState& session) {
  const std::int64_t pid = session.PID;
  // Ids beyond pid_t would be cut short by kill(): 2^32 + 1 must not become
  // init. Init and this program are never the agent.
  if (pid <= 1 || pid > std::numeric_limits<pid_t>::max() || pid == getpid())
    return false;
  const auto id = static_cast<pid_t>(pid);
  if (kill(id, 0) != 0)
    return false;
  const auto stat = readProcStat(id);
  if (!stat || stat->state == 'Z' || stat->state == 'X')
    return false;
  const auto recorded = parseRfc3339(session.StartedAt);
  const auto started = processStartTime(id);
  // One second of slack for the rounding of both clocks.
  if (!recorded || !started || *started > *recorded + 1)
    return false;
  return environmentValue(id, "TARNWICK_MODEL") == session.Model;
}

namespace {

// Gone: no such process any more, or a zombie that only waits to be reaped.
bool gone(pid_t pid) {
  if (kill(pid, 0) != 0)
    return true;
  const auto stat = readProcStat(pid);
  return !stat || stat->state == 'Z' || stat->state == 'X';
}

// SIGTERM to the tree, then a wait of up to `grace` for all of it to end.
void askToEnd(pid_t pid, pid_t self, std::chrono::milliseconds grace) {
  std::vector<pid_t> tree = descendants(pid);
  std::erase(tree, self);
  if (pid != self)
    kill(pid, SIGTERM);
  for (pid_t child : tree)
    kill(child, SIGTERM);
  tree.push_back(pid);
  const auto until = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < until) {
    if (std::all_of(tree.begin(), tree.end(), [self](pid_t p) { return p == self || gone(p); }))
      return;
    usleep(10'000);
  }
}

}  // namespace

void stopProcessTree(pid_t pid, std::chrono::milliseconds grace) {
  const pid_t self = getpid();
  // Asked first, the agent can leave its terminal's alternate screen and
  // save its session; what does not end in time is forced.
  askToEnd(pid, self, grace);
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
