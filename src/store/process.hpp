// The recorded process: whether it is still the agent that was launched,
// and stopping it with everything it started. Also the one child program
// the wizard runs and waits for (tmux).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Seconds since the epoch of an RFC 3339 time such as 2025-01-02T03:04:05+01:00.
std::optional<std::int64_t> parseRfc3339(std::string_view text);

// Whether `pid` names a living process that may be signalled and that can
// be the one recorded at `startedAt`: a zombie is not alive, nor a process
// that started after that time (its id was reused). Where the time does not
// parse or /proc cannot be read, signal 0 alone decides.
bool isPidRunning(std::int64_t pid, std::string_view startedAt = {});

// Every descendant of `pid` found in /proc, parents before children.
std::vector<pid_t> descendants(pid_t pid);

// Stops `pid` and its descendants (found in /proc, again until no new one
// appears), then SIGKILL to `pid` first and to each descendant after it;
// never to this process itself. Failures are ignored.
void killProcessTree(pid_t pid);

// Runs a program found on PATH with its input, output and errors on the
// null device, and waits for it. False when it could not be started or did
// not exit with status 0.
bool runQuietly(const std::vector<std::string>& argv);

}  // namespace store
