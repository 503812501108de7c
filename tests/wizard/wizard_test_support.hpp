// Helpers for driving the wizard's Update with keys by name, at a fixed
// time, and for looking at the effects it returns.
#pragma once

#include <algorithm>
#include <string>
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
inline Reply press(Model& m, std::string_view keyName) {
  auto [next, reply] = Update(std::move(m), testing_support::key(keyName), kNow);
  m = std::move(next);
  return reply;
}

// Presses `down` n times, then enter.
inline Reply pick(Model& m, int n) {
  for (int i = 0; i < n; ++i)
    press(m, "down");
  return press(m, "enter");
}

// Picks the row with this id (a provider's or an agent's id, or a model's
// name) on the list the model shows; a row that is not there picks nothing
// and fails the test.
inline Reply choose(Model& m, std::string_view id) {
  std::vector<std::string> rows;
  if (m.state == stateProvider) {
    for (const catalogue::Provider& p : m.providers)
      rows.push_back(p.ID);
  } else if (m.state == stateModel) {
    rows = getProviderInfo(m).Models;
  } else if (m.state == stateAgent) {
    for (const catalogue::AgentInfo& a : m.compatible)
      rows.push_back(a.ID);
  }
  const auto row = std::find(rows.begin(), rows.end(), id);
  if (row == rows.end()) {
    ADD_FAILURE() << "no row " << id << " on the list of step " << m.state;
    return tui::Command::None;
  }
  for (auto at = static_cast<std::int64_t>(row - rows.begin()); m.cursor != at;)
    press(m, m.cursor < at ? "down" : "up");
  return press(m, "enter");
}

}  // namespace wizard::testing
