// Helpers for driving the wizard's Update with keys as a terminal sends them.
#pragma once

#include <string_view>

#include "tui/key_decoder.hpp"
#include "wizard/model.hpp"

namespace wizard::testing {

inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kCtrlC = "\x03";

// A model as start-up builds it, without touching any file.
inline Model freshModel() {
  Model m;
  m.textInput = newKeyField();
  m.providers = catalogue::providers();
  return m;
}

// Feeds the bytes of one read through Update; returns the last command.
inline tui::Command feed(Model& m, std::string_view bytes) {
  tui::Command last = tui::Command::None;
  for (tui::InputEvent& event : tui::decodeInput(bytes)) {
    tui::Message message = std::holds_alternative<tui::Key>(event)
                               ? tui::Message(std::get<tui::Key>(event))
                               : tui::Message(std::get<tui::UnknownInput>(event));
    auto [next, command] = Update(std::move(m), message);
    m = std::move(next);
    last = command;
  }
  return last;
}

// Presses `down` n times, then enter.
inline tui::Command pick(Model& m, int n) {
  for (int i = 0; i < n; ++i)
    feed(m, kDown);
  return feed(m, kEnter);
}

}  // namespace wizard::testing
