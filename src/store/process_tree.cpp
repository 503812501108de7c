#include "store/process_tree.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <map>

#include "store/proc.hpp"
#include "store/timestamp.hpp"

namespace store {

namespace {

// A recorded id that can name a process: ids beyond pid_t would be cut
// short by kill() (2^32 + 1 must not become init); init and this program
// are never the agent.
bool plausibleId(std::int64_t pid) {
  return pid > 1 && pid <= std::numeric_limits<pid_t>::max() && pid != getpid();
}

// A process as it was when first seen: a later process with the same id
// has another start time.
struct Seen {
  pid_t pid;
  unsigned long long startTicks;
};

bool stillSame(const Seen& p) {
  const auto stat = readProcStat(p.pid);
  return stat && stat->startTicks == p.startTicks && stat->state != 'Z' && stat->state != 'X';
}

// Whether the process runs as this program's user: only such processes can
// be the launch's. The mark can be read, and copied, by any local user.
bool isOurs(pid_t pid) {
  const std::optional<uid_t> user = processUser(pid);
  return user && *user == geteuid();
}

// One look at /proc: the processes of this user that carry the mark, and
// this user's processes below them; each with its start time. The
// recorded process counts only with the mark: a shell the launch fell back
// to has none.
std::vector<Seen> lookForLaunch(const std::string& mark) {
  std::multimap<pid_t, pid_t> children;
  std::map<pid_t, unsigned long long> started;
  std::vector<pid_t> queue;
  const pid_t self = getpid();
  for (pid_t pid : processIds()) {
    const auto stat = readProcStat(pid);
    if (!stat || stat->state == 'Z' || stat->state == 'X')
      continue;
    children.emplace(stat->parent, pid);
    started[pid] = stat->startTicks;
    if (environmentValue(pid, kLaunchMarkVariable) == mark && isOurs(pid))
      queue.push_back(pid);
  }
  std::vector<Seen> out;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const pid_t pid = queue[i];
    if (std::any_of(out.begin(), out.end(), [pid](const Seen& s) { return s.pid == pid; }))
      continue;
    if (pid != self && started.contains(pid) && isOurs(pid))
      out.push_back({pid, started[pid]});
    auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it)
      queue.push_back(it->second);
  }
  return out;
}

void signalIfSame(const Seen& p, int signo) {
  if (stillSame(p))
    kill(p.pid, signo);
}

}  // namespace

std::string launchMark(const SessionState& session) {
  return std::to_string(session.PID) + "@" + session.StartedAt;
}

bool isRecordedAgent(const SessionState& session) {
  if (!plausibleId(session.PID))
    return false;
  const auto id = static_cast<pid_t>(session.PID);
  if (kill(id, 0) != 0)
    return false;
  const auto stat = readProcStat(id);
  if (!stat || stat->state == 'Z' || stat->state == 'X')
    return false;
  if (session.StartTicks != 0) {
    // Both in ticks since boot: exact, and blind to a stepped wall clock.
    if (stat->startTicks != session.StartTicks)
      return false;
  } else {
    const auto recorded = parseRfc3339(session.StartedAt);
    const auto started = processStartTime(id);
    // One second of slack for the rounding of both clocks.
    if (!recorded || !started || *started > *recorded + 1)
      return false;
  }
  return environmentValue(id, kLaunchMarkVariable) == launchMark(session) && isOurs(id);
}

std::vector<pid_t> launchProcesses(const SessionState& session) {
  if (!plausibleId(session.PID))
    return {};
  std::vector<pid_t> out;
  for (const Seen& p : lookForLaunch(launchMark(session)))
    out.push_back(p.pid);
  return out;
}

std::size_t stopLaunch(const SessionState& session, std::chrono::milliseconds grace) {
  if (!plausibleId(session.PID))
    return 0;
  const std::string mark = launchMark(session);
  // Asked first, the agent can leave its terminal's alternate screen and
  // save its session; what does not end in time is forced.
  std::vector<Seen> launch = lookForLaunch(mark);
  for (const Seen& p : launch)
    signalIfSame(p, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < until &&
         std::any_of(launch.begin(), launch.end(), stillSame))
    usleep(10'000);

  // Freeze what is left, so that nothing of it can start a process that a
  // look would miss; look again until no new process turns up.
  for (const Seen& p : launch)
    signalIfSame(p, SIGSTOP);
  for (int round = 0; round < 8; ++round) {
    bool grew = false;
    for (const Seen& p : lookForLaunch(mark)) {
      const bool known = std::any_of(launch.begin(), launch.end(), [&p](const Seen& q) {
        return q.pid == p.pid && q.startTicks == p.startTicks;
      });
      if (known)
        continue;
      signalIfSame(p, SIGSTOP);
      launch.push_back(p);
      grew = true;
    }
    if (!grew)
      break;
  }
  for (const Seen& p : launch)
    signalIfSame(p, SIGKILL);
  return launch.size();
}

}  // namespace store
