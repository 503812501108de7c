// Keys by name for tests: the bytes a terminal sends for a key name, and
// the key event the decoder makes of them, so that tests are written as
// key names ("down", "ctrl+u", "alt+b") and still go through the decoder.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "tui/key_decoder.hpp"

namespace testing_support {

// The bytes of a key name; a name that is no key stands for typed text.
inline std::string keyBytes(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"up", "\x1b[A"},
      {"down", "\x1b[B"},
      {"right", "\x1b[C"},
      {"left", "\x1b[D"},
      {"home", "\x1b[H"},
      {"end", "\x1b[F"},
      {"delete", "\x1b[3~"},
      {"alt+right", "\x1b[1;3C"},
      {"alt+left", "\x1b[1;3D"},
      {"alt+delete", "\x1b[3;3~"},
      {"enter", "\r"},
      {"esc", "\x1b"},
      {"tab", "\t"},
      {"shift+tab", "\x1b[Z"},
      {"backspace", "\x7f"},
      {"alt+backspace", "\x1b\x7f"},
      {"space", " "},
      {"pgdown", "\x1b[6~"},
      {"f1", "\x1bOP"},
  };
  for (const auto& [key, bytes] : kNamed) {
    if (key == name)
      return std::string(bytes);
  }
  if (name.size() == 6 && name.substr(0, 5) == "ctrl+" && name[5] >= 'a' && name[5] <= 'z')
    return std::string(1, static_cast<char>(name[5] - 'a' + 1));
  if (name.size() > 4 && name.substr(0, 4) == "alt+")
    return "\x1b" + keyBytes(name.substr(4));
  return std::string(name);
}

// The one key event the decoder makes of a key name's bytes.
inline tui::Key key(std::string_view name) {
  const auto events = tui::decodeInput(keyBytes(name));
  if (events.size() != 1 || !std::holds_alternative<tui::Key>(events[0]))
    throw std::invalid_argument("not one key: " + std::string(name));
  return std::get<tui::Key>(events[0]);
}

}  // namespace testing_support
