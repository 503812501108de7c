#include "tui/key_decoder.hpp"

#include <optional>

#include "tui/utf8.hpp"

namespace tui {

namespace {

constexpr char kEsc = '\x1b';

// The name of a control byte (0x00 to 0x1F) or DEL. Tab and CR have names
// of their own, so there is no "ctrl+i" or "ctrl+m".
std::string controlName(unsigned char byte) {
  switch (byte) {
    case 0x00:
      return "ctrl+@";
    case 0x09:
      return "tab";
    case 0x0D:
      return "enter";
    case 0x1B:
      return "esc";
    case 0x1C:
      return "ctrl+\\";
    case 0x1D:
      return "ctrl+]";
    case 0x1E:
      return "ctrl+^";
    case 0x1F:
      return "ctrl+_";
    case 0x7F:
      return "backspace";
    default:
      return std::string("ctrl+") + static_cast<char>('a' + byte - 1);
  }
}

bool isControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// Names of cursor and editing keys by the final byte of CSI or SS3 forms.
const char* letterKeyName(char final) {
  switch (final) {
    case 'A':
      return "up";
    case 'B':
      return "down";
    case 'C':
      return "right";
    case 'D':
      return "left";
    case 'H':
      return "home";
    case 'F':
      return "end";
    case 'P':
      return "f1";
    case 'Q':
      return "f2";
    case 'R':
      return "f3";
    case 'S':
      return "f4";
    default:
      return nullptr;
  }
}

// Names of the keys sent as CSI <number> ~.
const char* tildeKeyName(int number) {
  switch (number) {
    case 1:
    case 7:
      return "home";
    case 2:
      return "insert";
    case 3:
      return "delete";
    case 4:
    case 8:
      return "end";
    case 5:
      return "pgup";
    case 6:
      return "pgdown";
    case 11:
      return "f1";
    case 12:
      return "f2";
    case 13:
      return "f3";
    case 14:
      return "f4";
    case 15:
      return "f5";
    case 17:
      return "f6";
    case 18:
      return "f7";
    case 19:
      return "f8";
    case 20:
      return "f9";
    case 21:
      return "f10";
    case 23:
      return "f11";
    case 24:
      return "f12";
    default:
      return nullptr;
  }
}

std::optional<int> parseNumber(std::string_view text) {
  if (text.empty() || text.size() > 4)
    return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// A key with the xterm modifier parameter applied: 1 + (shift 1, alt 2,
// ctrl 4). Alt becomes the flag; ctrl and shift become part of the name.
std::optional<Key> withModifier(const char* base, std::string_view modifierText) {
  int modifier = 1;
  if (!modifierText.empty()) {
    const auto parsed = parseNumber(modifierText);
    if (!parsed || *parsed < 1)
      return std::nullopt;
    modifier = *parsed;
  }
  const int bits = modifier - 1;
  std::string name;
  if (bits & 4)
    name += "ctrl+";
  if (bits & 1)
    name += "shift+";
  name += base;
  return Key::named(std::move(name), (bits & 2) != 0);
}

struct Parsed {
  InputEvent event;
  std::size_t length;
};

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
    if (const char* name = letterKeyName(final))
      return Parsed{Key::named(name), 3};
    return Parsed{UnknownInput{std::move(bytes)}, 3};
  }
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
  if (modifier.find(';') != std::string_view::npos)
    return unknown;

  std::optional<Key> key;
  if (final == 'Z' && params.empty()) {
    key = Key::named("shift+tab");
  } else if (final == '~') {
    const auto number = parseNumber(first);
    const char* name = number ? tildeKeyName(*number) : nullptr;
    if (name)
      key = withModifier(name, modifier);
  } else if (const char* name = letterKeyName(final)) {
    if (first.empty() || first == "1")
      key = withModifier(name, modifier);
  }
  if (!key)
    return unknown;
  return Parsed{std::move(*key), length};
}

}  // namespace

std::vector<InputEvent> decodeInput(std::string_view in) {
  std::vector<InputEvent> events;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto byte = static_cast<unsigned char>(in[i]);

    if (byte == kEsc) {
      if (i + 1 == in.size()) {  // ESC alone at the end of the read: the Escape key
        events.emplace_back(Key::named("esc"));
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
            key->alt = true;
          events.push_back(std::move(parsed->event));
          i += 1 + parsed->length;
          continue;
        }
      }
      if (isControl(next)) {
        events.emplace_back(Key::named(controlName(next), true));
        i += 2;
        continue;
      }
      if (next == ' ') {
        events.emplace_back(Key::named("space", true, " "));
        i += 2;
        continue;
      }
      const DecodedChar c = decodeUtf8(in, i + 1);
      std::string chars;
      appendUtf8(chars, c.codePoint);
      events.emplace_back(Key::characters(std::move(chars), true));
      i += 1 + c.length;
      continue;
    }

    if (isControl(byte)) {
      events.emplace_back(Key::named(controlName(byte)));
      ++i;
      continue;
    }
    if (byte == ' ') {
      events.emplace_back(Key::named("space", false, " "));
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

}  // namespace tui
