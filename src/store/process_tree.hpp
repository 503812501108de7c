// The recorded agent's process: whether a recorded id still names it, and
// stopping it together with everything it started.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

namespace store {

// Whether `pid` names a living process that may be signalled and that can
// be the one recorded at `startedAt`: a zombie is not alive, nor a process
// that started after that time (its id was reused). Where the time does not
// parse or /proc cannot be read, signal 0 alone decides.
bool isPidRunning(std::int64_t pid, std::string_view startedAt = {});

// Stops `pid` and its descendants (found in /proc, again until no new one
// appears), then SIGKILL to `pid` first and to each descendant after it;
// never to this process itself. Failures are ignored.
void stopProcessTree(pid_t pid);

}  // namespace store
