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

  bool operator==(const SessionState&) const = default;
};

}  // namespace store
