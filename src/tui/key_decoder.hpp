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
// (CSI, or OSC while one is expected) that has not ended yet. A paste
// becomes one characters event marked as pasted, with its line ends
// dropped, however many reads it takes. It keeps no clock: the run calls
// flush() once input has been quiet while something is held.
class InputDecoder {
 public:
  // The most bytes a paste holds: far past any key. Beyond, the paste so
  // far is delivered (and refused whole by the field) and the rest of it
  // dropped.
  static constexpr std::size_t kLongestPaste = 64 * 1024;

  std::vector<InputEvent> feed(std::string_view bytes);

  // Whether a terminal's answer is on its way: only then is any OSC string
  // without its end held for the next read (alt+] sends ESC ] as well);
  // otherwise only one that can still be the colour answer.
  void expectReply(bool expected) { expectReply_ = expected; }

  // Whether something is held for the next read: a paste without its end,
  // or the start of a character or of a reply.
  bool holding() const { return pasting_ || !pending_.empty() || restOfCutPaste_ > 0; }
  // A paste is on its way: its start has come and not its end, or the quiet
  // time closed it and its rest may still come.
  bool pasting() const { return pasting_ || restOfCutPaste_ > 0; }

  // Input went quiet: a paste whose end never came ends here, and what was
  // held is decoded as it stands, so that keys work again.
  std::vector<InputEvent> flush();

 private:
  void appendPasted(std::string_view text, std::vector<InputEvent>& events);

  bool pasting_ = false;
  bool overflowed_ = false;  // the paste passed kLongestPaste: the rest is dropped
  bool expectReply_ = false;
  // After a paste the quiet time closed: how many more bytes may be its
  // rest, until its end marker; none when no such paste is open.
  std::size_t restOfCutPaste_ = 0;
  std::string paste_;    // the paste's text so far
  std::string pending_;  // bytes that may be the start of the end marker
};

}  // namespace tui
