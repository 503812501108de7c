// Decoding of terminal input: the bytes that one read returned become key
// events. Pure: no timer and no state between reads, so a lone ESC is the
// Escape key exactly when it is the last byte of its read.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tui/color.hpp"
#include "tui/key.hpp"

namespace tui {

// A sequence that the decoder recognises as one, but that names no key
// (a terminal's reply that is not looked into is one too).
struct UnknownInput {
  std::string bytes;
  bool operator==(const UnknownInput&) const = default;
};

// The terminal's answer to the background colour query (OSC 11).
struct BackgroundColor {
  Rgb color;
  bool operator==(const BackgroundColor&) const = default;
};

using InputEvent = std::variant<Key, UnknownInput, BackgroundColor>;

// Whether the sequence is a terminal's primary device attributes
// (ESC [ ? … c), the answer that fences a query.
inline bool isDeviceAttributes(const UnknownInput& input) {
  return input.bytes.size() >= 4 && input.bytes.compare(0, 3, "\x1b[?") == 0 &&
         input.bytes.back() == 'c';
}

// What asks the terminal for its background colour, followed by the primary
// device attributes query that every terminal answers: the second answer
// shows that no first one is coming.
inline constexpr std::string_view kBackgroundQuery = "\x1b]11;?\x1b\\\x1b[c";

std::vector<InputEvent> decodeInput(std::string_view bytes);

// Bracketed paste: the terminal wraps pasted text in these markers.
inline constexpr std::string_view kPasteStart = "\x1b[200~";
inline constexpr std::string_view kPasteEnd = "\x1b[201~";

// The decoder of a run: decodeInput for keys, plus what spans reads: a
// bracketed paste, a character cut between reads, and a terminal's reply
// (CSI or OSC) that has not ended yet. A paste becomes one characters event
// marked as pasted, with its line ends dropped, however many reads it
// takes.
class InputDecoder {
 public:
  std::vector<InputEvent> feed(std::string_view bytes);

 private:
  bool pasting_ = false;
  std::string paste_;    // the paste's text so far
  std::string pending_;  // bytes that may be the start of the end marker
};

}  // namespace tui
