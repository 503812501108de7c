// Processes planted as a launch leaves them: their environment carries the
// launch mark made from their own id and the recorded start time, so that
// a record naming them counts as a running agent.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "process/process_tree.hpp"
#include "processes.hpp"
#include "store/session.hpp"

namespace testing_support {

// Now in UTC, to the second, as a recorded start time.
inline std::string utcNow() {
  char buffer[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buffer;
}

inline constexpr std::string_view kPlantedVariable = "TARNWICK_TEST_PLANTED";

struct PlantOptions {
  std::vector<std::string> env;  // beside the mark
  bool ownGroup = true;          // a process group of its own
  bool marked = true;            // false: the same process with no mark
  // The mark's time, the record's. Empty: now, taken once the process
  // exists, as a launch records it (a time taken before the fork can lie
  // more than the second of slack before the process's start on a busy
  // machine, and the process would not count as the agent).
  std::string startedAt;
  // Another user to run as (needs root); none: this one.
  std::optional<uid_t> user{};
};

// Starts `argv` (a path, not searched) with the mark of its own id and the
// start time, and waits until /proc shows that environment (right after a
// fork a process still shows its parent's). The child execs once and never
// again, so its environment stays readable. The time used goes to
// `startedAt` when given.
inline pid_t plant(const std::vector<std::string>& argv, const PlantOptions& options,
                   std::string* startedAt = nullptr) {
  // Everything the child needs is made before the fork: it only reads the
  // time from a pipe, writes its id and the time into the mark and execs.
  const std::string head = std::string(process::kLaunchMarkVariable) + "=";
  std::vector<char> mark(head.size() + 24 + 1 + 64 + 1, '\0');
  std::vector<std::string> env = options.env;
  env.push_back(std::string(kPlantedVariable) + "=1");  // not in this process's environment
  std::vector<char*> envp;
  for (std::string& e : env)
    envp.push_back(e.data());
  if (options.marked)
    envp.push_back(mark.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int timePipe[2];
  if (pipe2(timePipe, O_CLOEXEC) != 0)
    return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    if (options.ownGroup)
      setpgid(0, 0);
    if (options.user && (setgid(*options.user) != 0 || setuid(*options.user) != 0))
      _exit(126);
    ::close(timePipe[1]);  // the parent's close of its end is the end of the time
    char when[65] = {};
    std::size_t got = 0;
    for (ssize_t n; got < 64 && (n = read(timePipe[0], when + got, 64 - got)) > 0;)
      got += static_cast<std::size_t>(n);
    char digits[24];
    int n = 0;
    for (pid_t self = getpid(); self > 0; self /= 10)
      digits[n++] = static_cast<char>('0' + self % 10);
    char* out = mark.data();
    std::memcpy(out, head.data(), head.size());
    out += head.size();
    while (n > 0)
      *out++ = digits[--n];
    *out++ = '@';
    std::memcpy(out, when, got);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  ::close(timePipe[0]);
  if (options.ownGroup && pid > 0)
    setpgid(pid, pid);
  const std::string time = options.startedAt.empty() ? utcNow() : options.startedAt;
  [[maybe_unused]] const ssize_t written = ::write(timePipe[1], time.data(), time.size());
  ::close(timePipe[1]);
  if (pid < 0)
    return -1;
  if (startedAt != nullptr)
    *startedAt = time;
  const store::SessionState record{true, "", "", "", time, pid};
  const std::string expected = process::launchMark(record);
  waitUntilTrue([&] {
    const auto text = readFile("/proc/" + std::to_string(pid) + "/environ");
    const std::string want = head + expected;
    return text && (!options.marked || text->find(want) != std::string::npos) &&
           text->find(std::string(kPlantedVariable) + "=1") != std::string::npos;
  });
  return pid;
}

}  // namespace testing_support
