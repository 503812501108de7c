#include "tui/key_decoder.hpp"

#include <algorithm>
#include <iterator>
#include <optional>

#include "tui/text.hpp"
#include "tui/utf8.hpp"

namespace tui {

namespace {

constexpr char kEsc = '\x1b';

// The key of a control byte (0x00 to 0x1F) or DEL. Tab and CR are keys of
// their own, so there is no ctrl+i or ctrl+m.
Key controlKey(unsigned char byte, std::uint8_t modifiers = 0) {
  switch (byte) {
    case 0x00:
      return Key::control(U'@', modifiers);
    case 0x09:
      return Key::named(NamedKey::Tab, modifiers);
    case 0x0D:
      return Key::named(NamedKey::Enter, modifiers);
    case 0x1B:
      return Key::named(NamedKey::Esc, modifiers);
    case 0x1C:
      return Key::control(U'\\', modifiers);
    case 0x1D:
      return Key::control(U']', modifiers);
    case 0x1E:
      return Key::control(U'^', modifiers);
    case 0x1F:
      return Key::control(U'_', modifiers);
    case 0x7F:
      return Key::named(NamedKey::Backspace, modifiers);
    default:
      return Key::control(static_cast<char32_t>('a' + byte - 1), modifiers);
  }
}

bool isControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// Cursor and editing keys by the final byte of CSI or SS3 forms.
NamedKey letterKey(char final) {
  switch (final) {
    case 'A':
      return NamedKey::Up;
    case 'B':
      return NamedKey::Down;
    case 'C':
      return NamedKey::Right;
    case 'D':
      return NamedKey::Left;
    case 'H':
      return NamedKey::Home;
    case 'F':
      return NamedKey::End;
    case 'P':
      return NamedKey::F1;
    case 'Q':
      return NamedKey::F2;
    case 'R':
      return NamedKey::F3;
    case 'S':
      return NamedKey::F4;
    default:
      return NamedKey::None;
  }
}

// The keys sent as CSI <number> ~.
NamedKey tildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return NamedKey::Home;
    case 2:
      return NamedKey::Insert;
    case 3:
      return NamedKey::Delete;
    case 4:
    case 8:
      return NamedKey::End;
    case 5:
      return NamedKey::PageUp;
    case 6:
      return NamedKey::PageDown;
    case 11:
      return NamedKey::F1;
    case 12:
      return NamedKey::F2;
    case 13:
      return NamedKey::F3;
    case 14:
      return NamedKey::F4;
    case 15:
      return NamedKey::F5;
    case 17:
      return NamedKey::F6;
    case 18:
      return NamedKey::F7;
    case 19:
      return NamedKey::F8;
    case 20:
      return NamedKey::F9;
    case 21:
      return NamedKey::F10;
    case 23:
      return NamedKey::F11;
    case 24:
      return NamedKey::F12;
    default:
      return NamedKey::None;
  }
}

// A decimal parameter of at most `maxDigits` digits.
std::optional<int> parseNumber(std::string_view text, std::size_t maxDigits = 4) {
  if (const auto n = parseDigits(text, 10, maxDigits))
    return static_cast<int>(*n);
  return std::nullopt;
}

// A key with the xterm modifier parameter applied: 1 + (shift 1, alt 2,
// ctrl 4), the bits of the modifier mask.
std::optional<Key> withModifier(NamedKey base, std::string_view modifierText) {
  int modifier = 1;
  if (!modifierText.empty()) {
    const auto parsed = parseNumber(modifierText);
    if (!parsed || *parsed < 1)
      return std::nullopt;
    modifier = *parsed;
  }
  const int bits = modifier - 1;
  return Key::named(base, static_cast<std::uint8_t>(bits & (kShift | kAlt | kCtrl)));
}

// A key in the kitty keyboard protocol's CSI u form: a Unicode code point
// (with optional ":alternates"), then 1 + (shift 1, alt 2, ctrl 4) with an
// optional ":event" (3 is a release). Terminals left in that protocol by a
// crashed program send Esc as CSI 27 u and ctrl+c as CSI 99 ; 5 u.
std::optional<Key> kittyKey(std::string_view codeText, std::string_view modifierText) {
  const auto number = parseNumber(codeText.substr(0, codeText.find(':')), 7);
  if (!number)
    return std::nullopt;
  auto code = static_cast<char32_t>(*number);
  int modifier = 1;
  if (!modifierText.empty()) {
    const std::size_t colon = modifierText.find(':');
    if (colon != std::string_view::npos && modifierText.substr(colon + 1) == "3")
      return std::nullopt;  // a key's release: nothing was typed
    const auto parsed = parseNumber(modifierText.substr(0, colon));
    if (!parsed || *parsed < 1)
      return std::nullopt;
    modifier = *parsed;
  }
  const int bits = modifier - 1;
  if (bits & ~7)
    return std::nullopt;  // super, hyper, meta, lock keys: nothing the wizard knows
  const bool shift = bits & 1, alt = bits & 2, ctrl = bits & 4;
  const auto altOnly = static_cast<std::uint8_t>(alt ? kAlt : 0);
  NamedKey named = NamedKey::None;
  switch (code) {
    case 27:
      named = NamedKey::Esc;
      break;
    case 13:
      named = NamedKey::Enter;
      break;
    case 9:
      named = NamedKey::Tab;
      break;
    case 127:
      named = NamedKey::Backspace;
      break;
    case 32:
      if (!ctrl && !shift)
        return Key::named(NamedKey::Space, altOnly, " ");
      named = NamedKey::Space;
      break;
    default:
      break;
  }
  if (named != NamedKey::None)
    return Key::named(named, static_cast<std::uint8_t>(bits));
  if (ctrl) {
    if (code >= 'a' && code <= 'z')
      return Key::control(code, altOnly);
    return std::nullopt;
  }
  if (code < 0x20 || code == 0x7F || code > 0x10FFFF)
    return std::nullopt;
  if (shift && code >= 'a' && code <= 'z')
    code = code - 'a' + 'A';
  std::string chars;
  appendUtf8(chars, code);
  return Key::characters(std::move(chars), altOnly);
}

struct Parsed {
  InputEvent event;
  std::size_t length;
};

// A colour component of an X11 "rgb:" colour name (XParseColor): one to four
// hex digits, scaled to 0-255.
std::optional<std::uint8_t> colorComponent(std::string_view digits) {
  const std::optional<unsigned> parsed = parseDigits(digits, 16, 4);
  if (!parsed)
    return std::nullopt;
  const unsigned value = *parsed;
  const unsigned max = (1u << (4 * digits.size())) - 1;
  return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

// "11;rgb:RRRR/GGGG/BBBB", the background colour's reply; rxvt answers
// "11;rgba:RRRR/GGGG/BBBB/AAAA" (the alpha is left out).
std::optional<Rgb> backgroundReply(std::string_view payload) {
  constexpr std::string_view kHead = "11;rgb:";
  constexpr std::string_view kHeadWithAlpha = "11;rgba:";
  std::size_t components = 3;
  if (payload.substr(0, kHead.size()) == kHead) {
    payload.remove_prefix(kHead.size());
  } else if (payload.substr(0, kHeadWithAlpha.size()) == kHeadWithAlpha) {
    payload.remove_prefix(kHeadWithAlpha.size());
    components = 4;
  } else {
    return std::nullopt;
  }
  std::optional<std::uint8_t> parts[4];
  for (std::size_t i = 0; i < components; ++i) {
    const std::size_t slash = payload.find('/');
    parts[i] = colorComponent(payload.substr(0, slash));
    if (!parts[i] || (slash == std::string_view::npos) != (i + 1 == components))
      return std::nullopt;
    payload = slash == std::string_view::npos ? std::string_view{} : payload.substr(slash + 1);
  }
  return Rgb{*parts[0], *parts[1], *parts[2]};
}

std::optional<Parsed> parseOsc(std::string_view in, std::size_t pos);

// Parses the CSI (ESC [) or SS3 (ESC O) sequence that starts at `pos`.
// Nothing when the read ends before the sequence does.
std::optional<Parsed> parseSequence(std::string_view in, std::size_t pos) {
  if (pos + 2 >= in.size())
    return std::nullopt;
  const char introducer = in[pos + 1];
  if (introducer == 'O') {
    const char final = in[pos + 2];
    if (final < 0x40 || final > 0x7E)
      return std::nullopt;
    std::string bytes(in.substr(pos, 3));
    if (const NamedKey key = letterKey(final); key != NamedKey::None)
      return Parsed{Key::named(key), 3};
    if (final == 'M')  // the keypad's enter in application-keypad mode
      return Parsed{Key::named(NamedKey::Enter), 3};
    return Parsed{UnknownInput{std::move(bytes)}, 3};
  }
  if (introducer == ']')
    return parseOsc(in, pos);
  if (introducer != '[')
    return std::nullopt;

  std::size_t end = pos + 2;
  while (end < in.size() && in[end] >= 0x30 && in[end] <= 0x3F)
    ++end;  // parameter bytes
  const std::size_t paramsEnd = end;
  while (end < in.size() && in[end] >= 0x20 && in[end] <= 0x2F)
    ++end;  // intermediate bytes
  if (end >= in.size() || in[end] < 0x40 || in[end] > 0x7E)
    return std::nullopt;
  const char final = in[end];
  const std::size_t length = end + 1 - pos;
  const std::string_view params = in.substr(pos + 2, paramsEnd - (pos + 2));
  const bool hasIntermediates = paramsEnd != end;
  const Parsed unknown{UnknownInput{std::string(in.substr(pos, length))}, length};
  if (hasIntermediates)
    return unknown;

  const std::size_t semicolon = params.find(';');
  const std::string_view first = params.substr(0, semicolon);
  const std::string_view modifier =
      semicolon == std::string_view::npos ? std::string_view{} : params.substr(semicolon + 1);
  // xterm's modifyOtherKeys form, which tmux's extended keys send too:
  // CSI 27 ; modifier ; code ~ (ctrl+c as CSI 27;5;99~), the same key as
  // the kitty form CSI code ; modifier u.
  if (final == '~' && first == "27" && modifier.find(';') != std::string_view::npos) {
    const std::size_t split = modifier.find(';');
    if (auto key = kittyKey(modifier.substr(split + 1), modifier.substr(0, split)))
      return Parsed{std::move(*key), length};
    return unknown;
  }
  if (modifier.find(';') != std::string_view::npos)
    return unknown;

  std::optional<Key> key;
  if (final == 'u') {
    key = kittyKey(first, modifier);
  } else if (final == 'Z' && params.empty()) {
    key = Key::named(NamedKey::Tab, kShift);
  } else if (final == '~') {
    const auto number = parseNumber(first);
    const NamedKey named = number ? tildeKey(*number) : NamedKey::None;
    if (named != NamedKey::None)
      key = withModifier(named, modifier);
  } else if (const NamedKey named = letterKey(final); named != NamedKey::None) {
    if (first.empty() || first == "1")
      key = withModifier(named, modifier);
  }
  if (!key)
    return unknown;
  return Parsed{std::move(*key), length};
}

// An OSC (ESC ]) string that starts at `pos`, ended by BEL or ST (ESC \\).
// Nothing when the read ends before it does.
std::optional<Parsed> parseOsc(std::string_view in, std::size_t pos) {
  for (std::size_t end = pos + 2; end < in.size(); ++end) {
    std::size_t terminator = 0;
    if (in[end] == '\a')
      terminator = 1;
    else if (in[end] == kEsc && end + 1 < in.size() && in[end + 1] == '\\')
      terminator = 2;
    if (terminator == 0)
      continue;
    const std::size_t length = end + terminator - pos;
    if (auto color = backgroundReply(in.substr(pos + 2, end - (pos + 2))))
      return Parsed{BackgroundColor{*color}, length};
    return Parsed{UnknownInput{std::string(in.substr(pos, length))}, length};
  }
  return std::nullopt;
}

}  // namespace

std::vector<InputEvent> decodeInput(std::string_view in) {
  std::vector<InputEvent> events;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto byte = static_cast<unsigned char>(in[i]);

    if (byte == kEsc) {
      if (i + 1 == in.size()) {  // ESC alone at the end of the read: the Escape key
        events.emplace_back(Key::named(NamedKey::Esc));
        break;
      }
      if (auto parsed = parseSequence(in, i)) {
        events.push_back(std::move(parsed->event));
        i += parsed->length;
        continue;
      }
      const auto next = static_cast<unsigned char>(in[i + 1]);
      if (next == kEsc) {
        // ESC in front of a whole sequence is Alt with that key.
        if (auto parsed = parseSequence(in, i + 1)) {
          if (auto* key = std::get_if<Key>(&parsed->event))
            key->modifiers |= kAlt;
          events.push_back(std::move(parsed->event));
          i += 1 + parsed->length;
          continue;
        }
      }
      if (next == '\t') {
        // The Linux console's shift+tab (its terminfo kcbt).
        events.emplace_back(Key::named(NamedKey::Tab, kShift));
        i += 2;
        continue;
      }
      if (isControl(next)) {
        events.emplace_back(controlKey(next, kAlt));
        i += 2;
        continue;
      }
      if (next == ' ') {
        events.emplace_back(Key::named(NamedKey::Space, kAlt, " "));
        i += 2;
        continue;
      }
      const DecodedChar c = decodeUtf8(in, i + 1);
      std::string chars;
      appendUtf8(chars, c.codePoint);
      events.emplace_back(Key::characters(std::move(chars), kAlt));
      i += 1 + c.length;
      continue;
    }

    if (isControl(byte)) {
      events.emplace_back(controlKey(byte));
      ++i;
      continue;
    }
    if (byte == ' ') {
      events.emplace_back(Key::named(NamedKey::Space, 0, " "));
      ++i;
      continue;
    }

    // A run of printable characters is one event; an invalid byte is a
    // replacement character of its own.
    const DecodedChar first = decodeUtf8(in, i);
    if (!first.valid) {
      std::string chars;
      appendUtf8(chars, kReplacementChar);
      events.emplace_back(Key::characters(std::move(chars)));
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < in.size()) {
      const auto b = static_cast<unsigned char>(in[end]);
      if (isControl(b) || b == ' ')
        break;
      const DecodedChar c = decodeUtf8(in, end);
      if (!c.valid)
        break;
      end += c.length;
    }
    events.emplace_back(Key::characters(std::string(in.substr(i, end - i))));
    i = end;
  }
  return events;
}

namespace {

// The paste's text without its line ends: a paste never presses enter.
void endPaste(std::string& text, std::vector<InputEvent>& events) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  if (!text.empty())
    events.emplace_back(Key::pasted(std::move(text)));
  text.clear();
}

// How many bytes at the end of `data` could begin `marker`.
std::size_t markerPrefixAtEnd(std::string_view data, std::string_view marker) {
  for (std::size_t n = std::min(data.size(), marker.size() - 1); n > 0; --n) {
    if (data.substr(data.size() - n) == marker.substr(0, n))
      return n;
  }
  return 0;
}

// How many bytes at the end of `data` are a UTF-8 character that the next
// read will complete (a lead byte and fewer continuation bytes than it
// announces), with an ESC in front of it (Alt with that character).
std::size_t incompleteCharacterAtEnd(std::string_view data) {
  for (std::size_t back = 1; back <= 3 && back <= data.size(); ++back) {
    const auto byte = static_cast<unsigned char>(data[data.size() - back]);
    if ((byte & 0xC0) == 0x80)
      continue;  // a continuation byte: look further back for the lead
    const std::size_t needed = byte >= 0xF0 && byte <= 0xF4   ? 4
                               : byte >= 0xE0 && byte <= 0xEF ? 3
                               : byte >= 0xC2 && byte <= 0xDF ? 2
                                                              : 0;
    if (needed <= back)
      return 0;  // ASCII, an invalid lead, or a whole character
    const bool escaped = data.size() > back && data[data.size() - back - 1] == kEsc;
    return back + (escaped ? 1 : 0);
  }
  return 0;
}

// Whether `text` holds a control character other than ESC: a reply never
// does (BEL would have ended it), a typed ctrl+c does.
bool holdsControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != kEsc) || byte == 0x7F;
  });
}

// Whether `tail` can be the start of the background colour's answer
// (ESC ] 11 ; rgb:…): alt+] followed by typed keys cannot.
bool mayBeColourAnswer(std::string_view tail) {
  constexpr std::string_view kHead = "\x1b]11;";
  if (tail.size() <= kHead.size())
    return kHead.substr(0, tail.size()) == tail;
  return tail.substr(0, kHead.size()) == kHead &&
         tail.find_first_not_of("rgb:0123456789abcdefABCDEF/", kHead.size()) ==
             std::string_view::npos;
}

// How many bytes at the end of `data` are a terminal's reply that has not
// ended: an OSC string without its terminator (any while a reply is
// expected, else only what can be the colour answer arriving late), or a
// CSI sequence with parameters but no final byte yet (an ESC [ alone stays
// Alt with "["). Longer ones, and any with a control character in them,
// are not replies and are decoded as they are.
std::size_t unfinishedReplyAtEnd(std::string_view data, bool expectingReply) {
  constexpr std::size_t kLongestReply = 512;
  const std::size_t osc = data.rfind("\x1b]");
  if (osc != std::string_view::npos && data.size() - osc <= kLongestReply) {
    const std::string_view tail = data.substr(osc);
    if (tail.find("\x1b\\") == std::string_view::npos && !holdsControl(tail) &&
        (expectingReply || mayBeColourAnswer(tail)))
      return tail.size();
  }
  const std::size_t esc = data.rfind(kEsc);
  if (esc == std::string_view::npos || data.size() - esc > kLongestReply)
    return 0;
  // An answer cut right after its ESC, or its ESC [, while one is awaited
  // (a key pressed just before it arrived): held for the rest, and a key
  // again if nothing follows.
  if (expectingReply && (data.size() - esc == 1 || data.substr(esc) == "\x1b["))
    return data.size() - esc;
  if (data.size() - esc < 3 || data[esc + 1] != '[')
    return 0;
  for (std::size_t i = esc + 2; i < data.size(); ++i) {
    if (data[i] < 0x20 || data[i] > 0x3F)
      return 0;  // a final byte, or no sequence at all
  }
  return data.size() - esc;
}

}  // namespace

std::vector<InputEvent> InputDecoder::feed(std::string_view bytes) {
  std::string data = std::move(pending_);
  pending_.clear();
  data.append(bytes);
  std::vector<InputEvent> events;
  std::string_view rest = data;
  // A paste that the quiet time closed may go on in this read: up to its
  // end marker the bytes are the rest of it; without the marker they are
  // keys, but none of its line ends is an enter.
  bool dropLineEnds = false;
  if (restOfCutPaste_ > 0) {
    const std::size_t end = rest.find(kPasteEnd);
    if (end != std::string_view::npos && end <= restOfCutPaste_) {
      std::string text(rest.substr(0, end));
      endPaste(text, events);
      rest.remove_prefix(end + kPasteEnd.size());
      restOfCutPaste_ = 0;
    } else {
      dropLineEnds = true;
      restOfCutPaste_ -= std::min(restOfCutPaste_, rest.size());
    }
  }
  while (!rest.empty()) {
    if (pasting_) {
      const std::size_t end = rest.find(kPasteEnd);
      if (end == std::string_view::npos) {
        const std::size_t keep = markerPrefixAtEnd(rest, kPasteEnd);
        appendPasted(rest.substr(0, rest.size() - keep), events);
        pending_.assign(rest.substr(rest.size() - keep));
        return events;
      }
      appendPasted(rest.substr(0, end), events);
      rest.remove_prefix(end + kPasteEnd.size());
      pasting_ = false;
      if (!overflowed_)
        endPaste(paste_, events);
      overflowed_ = false;
      continue;
    }
    const std::size_t start = rest.find(kPasteStart);
    std::string_view keysText = rest.substr(0, start);
    if (start == std::string_view::npos) {
      // A character or a terminal's reply cut between two reads waits for
      // the rest of it.
      const std::size_t keep = std::max(incompleteCharacterAtEnd(keysText),
                                        unfinishedReplyAtEnd(keysText, expectReply_));
      pending_.assign(keysText.substr(keysText.size() - keep));
      keysText.remove_suffix(keep);
    }
    std::string withoutLineEnds;
    if (dropLineEnds) {
      withoutLineEnds.assign(keysText);
      std::erase_if(withoutLineEnds, [](char c) { return c == '\r' || c == '\n'; });
      keysText = withoutLineEnds;
    }
    std::vector<InputEvent> keys = decodeInput(keysText);
    events.insert(events.end(), std::make_move_iterator(keys.begin()),
                  std::make_move_iterator(keys.end()));
    if (start == std::string_view::npos)
      break;
    rest.remove_prefix(start + kPasteStart.size());
    pasting_ = true;
  }
  return events;
}

void InputDecoder::appendPasted(std::string_view text, std::vector<InputEvent>& events) {
  if (overflowed_)
    return;
  paste_.append(text);
  if (paste_.size() > kLongestPaste) {
    endPaste(paste_, events);
    overflowed_ = true;
  }
}

std::vector<InputEvent> InputDecoder::flush() {
  std::vector<InputEvent> events;
  if (pasting_) {
    // What follows, up to the end marker, may still be this paste's (the
    // link only stalled): the rest of the paste's room is kept for it.
    restOfCutPaste_ = overflowed_ ? 0 : kLongestPaste - std::min(kLongestPaste, paste_.size());
    if (!overflowed_) {
      paste_ += pending_;
      endPaste(paste_, events);
    }
    pasting_ = false;
    overflowed_ = false;
  } else if (pending_.empty()) {
    restOfCutPaste_ = 0;  // quiet once more: no rest is coming
  } else {
    events = decodeInput(pending_);
  }
  pending_.clear();
  return events;
}

}  // namespace tui
