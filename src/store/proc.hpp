// What /proc says about processes: a process's state, parent and start
// time, the machine's boot time, and the tree of processes below one. Reads
// only; nothing here signals a process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

struct ProcStat {
  char state = '?';  // R, S, D, Z, T, ...
  pid_t parent = 0;
  unsigned long long startTicks = 0;  // clock ticks since boot
};

// The fields of /proc/<pid>/stat that the store uses; nothing when the
// process is gone or the file does not parse.
std::optional<ProcStat> readProcStat(pid_t pid);

// The process's start in seconds since the epoch, from its start ticks and
// the boot time; nothing when /proc cannot tell.
std::optional<std::int64_t> processStartTime(pid_t pid);

// The value of `name` in the environment the process was started with
// (/proc/<pid>/environ); nothing when it is unset or cannot be read.
std::optional<std::string> environmentValue(pid_t pid, std::string_view name);

// Whether `ancestor` is the parent of `pid`, or its parent's parent, and
// so on up to init.
bool isAncestor(pid_t ancestor, pid_t pid);

// Every descendant of `pid` found in /proc, parents before children.
std::vector<pid_t> descendants(pid_t pid);

}  // namespace store
