// Helpers for driving the wizard's Update with keys by name, at a fixed
// time, and for looking at the effects it returns.
#pragma once

#include <string_view>

#include "keys.hpp"
#include "wizard/model.hpp"

namespace wizard::testing {

// 2025-01-02T03:04:05+01:00
inline constexpr store::LocalTime kNow{1735783445, 3600};

// A model as start-up builds it, without touching any file.
inline Model freshModel() {
  return emptyModel();
}

// One key through Update; the model moves on, the command comes back.
inline Command press(Model& m, std::string_view keyName) {
  auto [next, command] = Update(std::move(m), testing_support::key(keyName), kNow);
  m = std::move(next);
  return command;
}

// Presses `down` n times, then enter.
inline Command pick(Model& m, int n) {
  for (int i = 0; i < n; ++i)
    press(m, "down");
  return press(m, "enter");
}

}  // namespace wizard::testing
