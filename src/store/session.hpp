// The recorded agent session, as the wizard assembles it and as state.json
// stores it.
#pragma once

#include <cstdint>
#include <string>

namespace store {

struct SessionState {
  bool IsRunning = false;
  std::string Provider;
  std::string Model;
  std::string Agent;
  std::string StartedAt;
  std::int64_t PID = 0;
  // The recorded process's start in clock ticks since boot, taken at the
  // launch (0: not known). It is kept beside state.json, in launches.json:
  // unlike the wall clock, it does not move when the clock is stepped.
  std::uint64_t StartTicks = 0;
  // The launch's own tmux session, on a tmux server of the program's own
  // (a launch that outlives the terminal it was started in); empty: the
  // agent runs in that terminal. Kept in launches.json beside the ticks.
  std::string TmuxSession{};

  bool operator==(const SessionState&) const = default;
};

// Whether two records name the same launch: the same process id and start
// time (the other fields may have been rewritten since).
inline bool sameLaunch(const SessionState& a, const SessionState& b) {
  return a.PID == b.PID && a.StartedAt == b.StartedAt;
}

}  // namespace store
