#include "process/process_tree.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "process/proc.hpp"
#include "process/tmux.hpp"
#include "store/timestamp.hpp"

namespace process {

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
// to has none. The `spared` processes and everything below them are left
// out.
std::vector<Seen> lookForLaunch(const std::string& mark, const std::set<pid_t>& spared = {}) {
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
  std::set<pid_t> off;
  std::vector<pid_t> below(spared.begin(), spared.end());
  while (!below.empty()) {
    const pid_t pid = below.back();
    below.pop_back();
    if (!off.insert(pid).second)
      continue;
    auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it)
      below.push_back(it->second);
  }
  std::vector<Seen> out;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const pid_t pid = queue[i];
    if (off.contains(pid) ||
        std::any_of(out.begin(), out.end(), [pid](const Seen& s) { return s.pid == pid; }))
      continue;
    if (pid != self && started.contains(pid) && isOurs(pid))
      out.push_back({pid, started[pid]});
    auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it)
      queue.push_back(it->second);
  }
  return out;
}

// A tmux server that the launch started carries its mark, and tmux hands
// its environment, the mark with it, to every pane: the user's own sessions
// on that server too. A session that a terminal outside the launch is
// attached to is the user's: it stays, with its panes and the server. The
// launch's other sessions there are ended; a server with none of the
// user's goes with the launch. Returns the processes to spare.
std::set<pid_t> endLaunchTmuxSessions(const std::vector<Seen>& launch) {
  std::set<pid_t> spared;
  const auto inLaunch = [&launch](pid_t pid) {
    return std::any_of(launch.begin(), launch.end(), [pid](const Seen& s) { return s.pid == pid; });
  };
  for (const Seen& p : launch) {
    if (processName(p.pid) != "tmux: server")
      continue;
    for (const std::string& socket : socketPaths(p.pid)) {
      const std::optional<TmuxServerView> server = askTmuxServer(socket);
      if (!server)
        continue;
      std::set<std::string> users;
      for (const auto& [session, client] : server->clients) {
        if (!inLaunch(client))
          users.insert(session);
      }
      if (users.empty())
        break;
      spared.insert(p.pid);
      std::set<std::string> ended;
      for (const auto& [session, pane] : server->panes) {
        if (users.contains(session)) {
          spared.insert(pane);
        } else {
          ended.insert(session);
        }
      }
      for (const std::string& session : ended)
        killTmuxSessionAt(socket, session);
      break;
    }
  }
  return spared;
}

void signalIfSame(const Seen& p, int signo) {
  if (stillSame(p))
    kill(p.pid, signo);
}

}  // namespace

std::string launchMark(const store::SessionState& session) {
  return std::to_string(session.PID) + "@" + session.StartedAt;
}

bool isRecordedAgent(const store::SessionState& session) {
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
    const auto recorded = store::parseRfc3339(session.StartedAt);
    const auto started = processStartTime(id);
    // One second of slack for the rounding of both clocks.
    if (!recorded || !started || *started > *recorded + 1)
      return false;
  }
  return environmentValue(id, kLaunchMarkVariable) == launchMark(session) && isOurs(id);
}

bool hasEnded(const store::SessionState& session) {
  if (!plausibleId(session.PID))
    return true;
  const auto stat = readProcStat(static_cast<pid_t>(session.PID));
  if (!stat || stat->state == 'Z' || stat->state == 'X')
    return true;
  return session.StartTicks != 0 && stat->startTicks != session.StartTicks;
}

std::vector<pid_t> launchProcesses(const store::SessionState& session) {
  if (!plausibleId(session.PID))
    return {};
  std::vector<pid_t> out;
  for (const Seen& p : lookForLaunch(launchMark(session)))
    out.push_back(p.pid);
  return out;
}

std::string stoppedLine(std::string_view agent) {
  return std::string(agent) + " was stopped from the console";
}

std::size_t stopLaunch(const store::SessionState& session, std::chrono::milliseconds grace) {
  if (!plausibleId(session.PID))
    return 0;
  const std::string mark = launchMark(session);
  const std::set<pid_t> spared = endLaunchTmuxSessions(lookForLaunch(mark));
  // Asked first, the agent can leave its terminal's alternate screen and
  // save its session; what does not end in time is forced.
  std::vector<Seen> launch = lookForLaunch(mark, spared);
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
    for (const Seen& p : lookForLaunch(mark, spared)) {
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

}  // namespace process
