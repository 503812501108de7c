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

// One look at /proc: every live process's parent and start time, and the
// launch mark of each of this user's (another user's environment is never
// read: their processes are passed over by their owner first).
struct ProcessTable {
  std::multimap<pid_t, pid_t> children;
  std::map<pid_t, unsigned long long> started;
  std::map<pid_t, std::string> marks;  // this user's marked processes
};

ProcessTable readProcessTable() {
  ProcessTable table;
  for (pid_t pid : processIds()) {
    if (!isOurs(pid))
      continue;
    const auto stat = readProcStat(pid);
    if (!stat || stat->state == 'Z' || stat->state == 'X')
      continue;
    table.children.emplace(stat->parent, pid);
    table.started[pid] = stat->startTicks;
    if (std::optional<std::string> mark = environmentValue(pid, kLaunchMarkVariable))
      table.marks[pid] = std::move(*mark);
  }
  return table;
}

// Whether a process carries the mark of a launch other than `mark`.
bool marksAnother(const ProcessTable& table, pid_t pid, const std::string& mark) {
  const auto found = table.marks.find(pid);
  return found != table.marks.end() && !found->second.empty() && found->second != mark;
}

// Whether a process, or one below it, is one that `matches`.
template <typename Match>
bool anyInTree(const ProcessTable& table, pid_t pid, const Match& matches) {
  std::vector<pid_t> queue = {pid};
  std::set<pid_t> seen;
  while (!queue.empty()) {
    const pid_t p = queue.back();
    queue.pop_back();
    if (!seen.insert(p).second)
      continue;
    if (matches(p))
      return true;
    auto [first, last] = table.children.equal_range(p);
    for (auto it = first; it != last; ++it)
      queue.push_back(it->second);
  }
  return false;
}

// Whether a process, or one below it, carries another launch's mark: it
// holds that launch, which is not this one's to end.
bool holdsAnother(const ProcessTable& table, pid_t pid, const std::string& mark) {
  return anyInTree(table, pid, [&](pid_t p) { return marksAnother(table, p, mark); });
}

bool isIn(const std::vector<Seen>& launch, pid_t pid) {
  return std::any_of(launch.begin(), launch.end(), [pid](const Seen& s) { return s.pid == pid; });
}

// The processes of this user that carry the mark, and this user's
// processes below them; each with its start time. The recorded process
// counts only with the mark: a shell the launch fell back to has none. A
// process below that carries another launch's mark belongs to that launch
// (set up from this one's shell, or in a session on its tmux server) and is
// left out with everything below it; so are the `spared` processes.
std::vector<Seen> launchIn(const ProcessTable& table, const std::string& mark,
                           const std::set<pid_t>& spared = {}) {
  std::vector<pid_t> queue;
  for (const auto& [pid, carried] : table.marks) {
    if (carried == mark)
      queue.push_back(pid);
  }
  std::set<pid_t> off;
  std::vector<pid_t> below(spared.begin(), spared.end());
  while (!below.empty()) {
    const pid_t pid = below.back();
    below.pop_back();
    if (!off.insert(pid).second)
      continue;
    auto [first, last] = table.children.equal_range(pid);
    for (auto it = first; it != last; ++it)
      below.push_back(it->second);
  }
  const pid_t self = getpid();
  std::vector<Seen> out;
  std::set<pid_t> taken;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const pid_t pid = queue[i];
    if (off.contains(pid) || marksAnother(table, pid, mark) || !taken.insert(pid).second)
      continue;
    const auto started = table.started.find(pid);
    if (started == table.started.end())
      continue;
    if (pid != self)
      out.push_back({pid, started->second});
    auto [first, last] = table.children.equal_range(pid);
    for (auto it = first; it != last; ++it)
      queue.push_back(it->second);
  }
  return out;
}

std::vector<Seen> lookForLaunch(const std::string& mark, const std::set<pid_t>& spared = {}) {
  return launchIn(readProcessTable(), mark, spared);
}

// The tmux servers among the launch's processes, each asked what it holds
// and its sessions ended or spared (tmuxSparing); a server that cannot be
// asked stays whole. Returns the processes to spare.
std::set<pid_t> endLaunchTmuxSessions(const ProcessTable& table, const std::vector<Seen>& launch,
                                      const std::string& mark) {
  std::set<pid_t> spared;
  const auto inLaunch = [&launch](pid_t pid) { return isIn(launch, pid); };
  const auto holdsOther = [&](pid_t pane) { return holdsAnother(table, pane, mark); };
  for (const Seen& p : launch) {
    if (processName(p.pid) != "tmux: server")
      continue;
    bool asked = false;
    for (const std::string& socket : socketPaths(p.pid)) {
      const std::optional<TmuxServerView> server = askTmuxServer(socket);
      if (!server)
        continue;
      asked = true;
      const TmuxSparing sparing = tmuxSparing(*server, inLaunch, holdsOther);
      if (sparing.spareServer)
        spared.insert(p.pid);
      spared.insert(sparing.sparedPanes.begin(), sparing.sparedPanes.end());
      for (const std::string& session : sparing.endedSessions)
        killTmuxSessionAt(socket, session);
      break;
    }
    // A server that cannot be asked may hold sessions of the user's: it is
    // spared whole rather than ended blind.
    if (!asked)
      spared.insert(p.pid);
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

bool launchOwnsTmuxSession(const store::SessionState& session, std::string_view name) {
  if (!plausibleId(session.PID))
    return false;
  const std::vector<pid_t> panes = tmuxSessionPanes(name);
  if (panes.empty())
    return false;
  const std::string mark = launchMark(session);
  const ProcessTable table = readProcessTable();
  const std::vector<Seen> launch = launchIn(table, mark);
  const auto holdsLaunch = [&](pid_t pane) {
    return anyInTree(table, pane, [&launch](pid_t p) { return isIn(launch, p); });
  };
  return std::any_of(panes.begin(), panes.end(), holdsLaunch) &&
         std::none_of(panes.begin(), panes.end(),
                      [&](pid_t pane) { return holdsAnother(table, pane, mark); });
}

TmuxSparing tmuxSparing(const TmuxServerView& server, const std::function<bool(pid_t)>& inLaunch,
                        const std::function<bool(pid_t)>& holdsAnother) {
  std::set<std::string> users;
  for (const auto& [session, client] : server.clients) {
    if (!inLaunch(client))
      users.insert(session);
  }
  for (const auto& [session, pane] : server.panes) {
    if (holdsAnother(pane))
      users.insert(session);
  }
  TmuxSparing sparing;
  if (users.empty())
    return sparing;
  sparing.spareServer = true;
  for (const auto& [session, pane] : server.panes) {
    if (users.contains(session)) {
      sparing.sparedPanes.insert(pane);
    } else {
      sparing.endedSessions.insert(session);
    }
  }
  return sparing;
}

std::string stoppedLine(std::string_view agent) {
  return std::string(agent) + " was stopped from the console";
}

std::size_t stopLaunch(const store::SessionState& session, std::chrono::milliseconds grace) {
  if (!plausibleId(session.PID))
    return 0;
  const std::string mark = launchMark(session);
  const ProcessTable table = readProcessTable();
  const std::set<pid_t> spared = endLaunchTmuxSessions(table, launchIn(table, mark), mark);
  // Asked first, the agent can leave its terminal's alternate screen and
  // save its session; what does not end in time is forced.
  std::vector<Seen> launch = launchIn(table, mark, spared);
  // The recorded shell first: its signal is then pending before it sees the
  // agent end, so it gives the terminal back rather than going on to the
  // fallback (ids wrap, so the id order does not ensure it).
  std::stable_partition(launch.begin(), launch.end(),
                        [&session](const Seen& p) { return p.pid == session.PID; });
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
