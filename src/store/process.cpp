/*
 * Judges whether a recorded process id still names the process that was launched, stops a process
 * with its descendants, and runs a child program silently. Both the check and the tree scan read
 * /proc through readProcStat: isPidRunning sets the start ticks and boot time against the recorded
 * time, while descendants links processes by their parent ids. killProcessTree repeats that scan
 * while it freezes what it finds, and kills only afterwards. Nothing is kept between calls, so an
 * answer describes only the moment it was taken.
 */
#include "store/process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>

#include "store/files.hpp"

extern char** environ;

namespace store {

namespace {

struct ProcStat {
  char state;
  pid_t parent;
  unsigned long long startTicks;  // since boot
};

std::optional<ProcStat> readProcStat(pid_t pid) {
  const auto text = readWholeFile("/proc/" + std::to_string(pid) + "/stat");
  if (!text)
    return std::nullopt;
  // The command name is in parentheses and may hold spaces or ')': the
  // fields after it start past the last ')'.
  const std::size_t close = text->rfind(')');
  // The state letter sits two characters past the parenthesis, after a space.
  if (close == std::string::npos || close + 2 >= text->size())
    return std::nullopt;
  const char* p = text->c_str() + close + 2;
  ProcStat out{};
  out.state = *p;
  char* end = nullptr;
  // Fields from the state on: state(3) ppid(4) ... starttime(22).
  const char* field = p;
  // Each pass steps to the next field: the pass with index 3 lands on field 4, the parent, and the
  // one with index 21 on field 22, the start time.
  for (int index = 3; index < 22; ++index) {
    field = std::strchr(field, ' ');
    if (field == nullptr)
      return std::nullopt;
    ++field;
    if (index == 3)
      out.parent = static_cast<pid_t>(std::strtol(field, &end, 10));
  }
  out.startTicks = std::strtoull(field, &end, 10);
  return out;
}

std::optional<std::int64_t> bootTime() {
  const auto text = readWholeFile("/proc/stat");
  if (!text)
    return std::nullopt;
  // The newline in the pattern ties the match to the start of a line; the 7 below is the pattern's
  // length.
  const std::size_t at = text->find("\nbtime ");
  if (at == std::string::npos)
    return std::nullopt;
  return std::strtoll(text->c_str() + at + 7, nullptr, 10);
}

// Takes exactly count digits, with no sign or space. On failure value may hold a partial number,
// so it counts only after true.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  if (pos + count > text.size())
    return false;
  value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> parseRfc3339(std::string_view t) {
  int year, month, day, hour, minute, second;
  // The length check comes before the direct indexing: 19 characters of date and time, and at
  // least one for the zone.
  if (!digits(t, 0, 4, year) || t.size() < 20 || t[4] != '-' || !digits(t, 5, 2, month) ||
      t[7] != '-' || !digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't') ||
      !digits(t, 11, 2, hour) || t[13] != ':' || !digits(t, 14, 2, minute) || t[16] != ':' ||
      !digits(t, 17, 2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  // A fraction must have at least one digit, but its value is dropped: the result is in whole
  // seconds.
  std::size_t pos = 19;
  if (pos < t.size() && t[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9')
      ++pos;
    if (pos == start)
      return std::nullopt;
  }
  int offset = 0;
  if (pos < t.size() && (t[pos] == 'Z' || t[pos] == 'z')) {
    ++pos;
  } else if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
    int oh, om;
    if (!digits(t, pos + 1, 2, oh) || pos + 3 >= t.size() || t[pos + 3] != ':' ||
        !digits(t, pos + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = (oh * 3600 + om * 60) * (t[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != t.size())
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm takes the fields as UTC whatever the local zone, so the offset is subtracted:
  // 03:04:05+01:00 has offset 3600 and gives 02:04:05 UTC.
  return static_cast<std::int64_t>(timegm(&tm)) - offset;
}

bool isPidRunning(std::int64_t pid, std::string_view startedAt) {
  // Ids beyond pid_t would be cut short by kill(): 2^32 + 1 must not become init.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
    return false;
  // Signal 0 delivers nothing; it only tests that the process exists and may be signalled.
  if (kill(static_cast<pid_t>(pid), 0) != 0)
    return false;

  const auto stat = readProcStat(static_cast<pid_t>(pid));
  if (!stat)
    return true;
  // A zombie still answers signal 0 until its parent has waited for it.
  if (stat->state == 'Z' || stat->state == 'X')
    return false;
  const auto recorded = parseRfc3339(startedAt);
  const auto boot = bootTime();
  const long ticks = sysconf(_SC_CLK_TCK);
  if (!recorded || !boot || ticks <= 0)
    return true;
  // The division drops the part of a second: at 100 ticks a second, 12345 ticks count as 123
  // seconds after boot.
  const std::int64_t started = *boot + static_cast<std::int64_t>(stat->startTicks / ticks);
  // One second of slack for the rounding of both clocks.
  return started <= *recorded + 1;
}

std::vector<pid_t> descendants(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      char* end = nullptr;
      const long id = std::strtol(entry->d_name, &end, 10);
      // Skips entries of /proc that are not process ids, such as "self" or "stat".
      if (id <= 0 || *end != '\0')
        continue;
      if (const auto stat = readProcStat(static_cast<pid_t>(id))) {
        children.emplace(stat->parent, static_cast<pid_t>(id));
      }
    }
    closedir(proc);
  }
  std::vector<pid_t> out;
  std::vector<pid_t> queue = {root};
  // Walks by index because the queue grows inside the loop, which could invalidate iterators.
  // Going level by level puts parents before their children.
  for (std::size_t i = 0; i < queue.size(); ++i) {
    auto [first, last] = children.equal_range(queue[i]);
    for (auto it = first; it != last; ++it) {
      // Ids can be reused while /proc is being read; a root that seemed to be its own descendant
      // would be queued without end.
      if (it->second == root)
        continue;
      queue.push_back(it->second);
      out.push_back(it->second);
    }
  }
  return out;
}

void killProcessTree(pid_t pid) {
  const pid_t self = getpid();
  // Stop the tree first, so that nothing in it can start a process that the
  // scan would miss; scan again until no new process turns up.
  std::vector<pid_t> tree;
  if (pid != self)
    kill(pid, SIGSTOP);
  // The tree collects what has been stopped so far. A round that adds nothing ends the loop, and
  // eight rounds bound it.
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
  // SIGKILL also ends a stopped process, so no SIGCONT is needed first.
  if (pid != self)
    kill(pid, SIGKILL);
  // Started from the agent's own shell, this program is one of the
  // descendants: it stays, to give the terminal back.
  for (pid_t child : tree)
    kill(child, SIGKILL);
}

bool runQuietly(const std::vector<std::string>& argv) {
  if (argv.empty())
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens happen in the child only; this program's own descriptors stay as they are.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  // The pointers borrow the strings in argv, which outlive the spawn call.
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return false;
  int status = 0;
  // A signal may interrupt the wait; giving up then would leave the child unreaped.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace store
