// What /proc says about processes: the processes there, a process's
// state, parent, start time and environment, and the machine's boot time.
// Reads only; nothing here signals a process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace process {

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

// The effective user of the process (/proc/<pid>/status); nothing when the
// process is gone or the file does not parse.
std::optional<uid_t> processUser(pid_t pid);

// The value of `name` in the environment the process was started with
// (/proc/<pid>/environ); nothing when it is unset or cannot be read.
std::optional<std::string> environmentValue(pid_t pid, std::string_view name);

// The process's command name (/proc/<pid>/comm, as the process may have
// set it: a tmux server calls itself "tmux: server"); empty when gone.
std::string processName(pid_t pid);

// The paths of the Unix sockets that the process holds open and that have
// one (/proc/<pid>/fd against /proc/net/unix): where a server listens. A
// path bound relative is taken against the process's working folder.
std::vector<std::string> socketPaths(pid_t pid);

// The paths /proc/net/unix's `table` gives the sockets of these inodes,
// whole (spaces and line breaks in them kept), as they were bound: a
// relative one as it stands.
std::vector<std::string> socketTablePaths(std::string_view table,
                                          const std::vector<std::string>& inodes);

// Whether `ancestor` is the parent of `pid`, or its parent's parent, and
// so on up to init.
bool isAncestor(pid_t ancestor, pid_t pid);

// The id of every process in /proc.
std::vector<pid_t> processIds();

}  // namespace process
