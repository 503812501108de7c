// The recorded agent's process: whether a recorded id still names it, and
// stopping it together with everything it started.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string_view>

#include "store/session.hpp"

namespace store {

// Whether the recorded session's process is alive and still the agent that
// was launched: an id above 1 that is not this program, a living process
// that may be signalled (not a zombie), started no later than the recorded
// start time, and whose environment carries TARNWICK_MODEL with the
// recorded model (the launch hands that variable to the shell). Anything
// that cannot be checked, a start time that does not parse included, counts
// as not running: a record must never lead to a foreign process.
bool isRecordedAgent(const SessionState& session);

// Stops `pid` and its descendants, never this process itself: first asks
// with SIGTERM and gives them up to `grace` to end (less when all are gone
// sooner); then freezes what is left (SIGSTOP, scanning /proc again until no
// new process appears) and sends SIGKILL, to `pid` first. Failures are
// ignored.
void stopProcessTree(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(2));

}  // namespace store
