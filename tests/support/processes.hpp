// Processes as tests see them: waiting with a deadline, and the tree of
// processes from /proc.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "test_files.hpp"

namespace testing_support {

using namespace std::chrono_literals;

// How long a test waits for what it expects before it fails: generous, for
// a machine that other work keeps busy. A wait ends as soon as its condition
// holds, so a passing test never pays it.
inline constexpr std::chrono::milliseconds kPatience = 30s;

// Waits, with a deadline, until `condition` holds.
inline bool waitUntilTrue(const std::function<bool()>& condition,
                          std::chrono::milliseconds deadline = kPatience) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    if (condition())
      return true;
    usleep(5000);
  }
  return false;
}

// Whether a process is gone: no such id, or a zombie nobody has reaped yet.
inline bool processGone(pid_t pid) {
  if (kill(pid, 0) != 0)
    return true;
  const auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat)
    return true;
  const auto close = stat->rfind(')');
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

// Each process with its parent, from /proc.
inline std::vector<std::pair<pid_t, pid_t>> processParents() {
  std::vector<std::pair<pid_t, pid_t>> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const auto stat = readFile(entry.path() / "stat");
    if (!stat)
      continue;
    const auto close = stat->rfind(')');  // the name in parentheses may hold anything
    if (close == std::string::npos || close + 4 >= stat->size())
      continue;
    out.emplace_back(std::stoi(name), std::stoi(stat->substr(close + 4)));
  }
  return out;
}

inline std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> out;
  for (const auto& [pid, ppid] : processParents()) {
    if (ppid == parent)
      out.push_back(pid);
  }
  return out;
}

// The process's state letter from /proc: T when stopped, Z when it ended
// and is not reaped yet; '?' when there is no such process.
inline char processState(pid_t pid) {
  const auto stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat ? stat->rfind(')') : std::string::npos;
  return close != std::string::npos && close + 2 < stat->size() ? (*stat)[close + 2] : '?';
}

// Every process below `root`.
inline std::vector<pid_t> descendantsOf(pid_t root) {
  const auto parents = processParents();
  std::vector<pid_t> out = {root};
  for (std::size_t i = 0; i < out.size(); ++i) {
    for (const auto& [pid, ppid] : parents) {
      if (ppid == out[i])
        out.push_back(pid);
    }
  }
  out.erase(out.begin());
  return out;
}

}  // namespace testing_support
