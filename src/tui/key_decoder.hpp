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

// Bracketed paste: the terminal wraps pasted text in these markers.
inline constexpr std::string_view kPasteStart = "\x1b[200~";
inline constexpr std::string_view kPasteEnd = "\x1b[201~";

// The decoder of a run: decodeInput for keys, plus the one thing that spans
// reads, a bracketed paste. A paste becomes one characters event marked as
// pasted, with its line ends dropped, however many reads it takes.
class InputDecoder {
 public:
  std::vector<InputEvent> feed(std::string_view bytes);

 private:
  bool pasting_ = false;
  std::string paste_;    // the paste's text so far
  std::string pending_;  // bytes that may be the start of the end marker
};

}  // namespace tui
