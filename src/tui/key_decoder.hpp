// Decoding of terminal input: the bytes that one read returned become key
// events. Pure: no timer and no state between reads, so a lone ESC is the
// Escape key exactly when it is the last byte of its read.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tui/key.hpp"

namespace tui {

// A sequence that the decoder recognises as one, but that names no key.
struct UnknownInput {
  std::string bytes;
  bool operator==(const UnknownInput&) const = default;
};

using InputEvent = std::variant<Key, UnknownInput>;

std::vector<InputEvent> decodeInput(std::string_view bytes);

}  // namespace tui
