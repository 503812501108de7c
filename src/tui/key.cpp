/*
 * Builds key events, and compares and names them. Each factory fills only the fields its kind of
 * event needs, and the defaults left in the others tell the kinds apart: a named key has
 * `special`, a single character has `character`, longer text and pastes have neither. Matching and
 * naming go by these two and the modifiers, not by the text carried.
 */
#include "tui/key.hpp"

#include <iterator>

#include "tui/utf8.hpp"

namespace tui {

namespace {

// The one code point of `text`, or 0 for text of another length.
char32_t onlyCharacter(std::string_view text) {
  if (text.empty())
    return 0;
  const DecodedChar c = decodeUtf8(text, 0);
  // The first character must span the whole text: "é" is one character in two bytes and passes,
  // "ab" leaves a byte over and gives 0.
  return c.length == text.size() ? c.codePoint : 0;
}

}  // namespace

std::string_view namedKeyText(NamedKey key) {
  static constexpr std::string_view kTexts[] = {
      "",       "up",    "down", "left", "right",     "home",  "end", "insert", "delete", "pgup",
      "pgdown", "enter", "esc",  "tab",  "backspace", "space", "f1",  "f2",     "f3",     "f4",
      "f5",     "f6",    "f7",   "f8",   "f9",        "f10",   "f11", "f12"};
  // In the order of the enumeration, one name for each of its members.
  static_assert(std::size(kTexts) == static_cast<std::size_t>(NamedKey::F12) + 1);
  const auto index = static_cast<std::size_t>(key);
  return index < std::size(kTexts) ? kTexts[index] : std::string_view();
}

Key Key::characters(std::string text, std::uint8_t modifiers) {
  Key key;
  // Must come before `text` is moved from below.
  key.character = onlyCharacter(text);
  key.modifiers = modifiers;
  key.chars = std::move(text);
  return key;
}

Key Key::named(NamedKey named, std::uint8_t modifiers, std::string chars) {
  Key key;
  key.special = named;
  key.modifiers = modifiers;
  key.chars = std::move(chars);
  return key;
}

Key Key::control(char32_t character, std::uint8_t modifiers) {
  Key key;
  key.character = character;
  key.modifiers = static_cast<std::uint8_t>(modifiers | kCtrl);
  return key;
}

Key Key::pasted(std::string text) {
  Key key;
  // `character` stays 0 even for a one-letter paste, so a pasted "q" does not match keys::q.
  key.chars = std::move(text);
  key.paste = true;
  return key;
}

bool Key::is(KeyName key) const {
  if (special != key.special || modifiers != key.modifiers)
    return false;
  // Without the zero test, longer text would match a KeyName whose character is 0.
  return special != NamedKey::None || (character != 0 && character == key.character);
}

std::string Key::name() const {
  if (special == NamedKey::None && character == 0)
    return {};
  std::string out;
  if (modifiers & kAlt)
    out += "alt+";
  if (modifiers & kCtrl)
    out += "ctrl+";
  if (modifiers & kShift)
    out += "shift+";
  if (special != NamedKey::None) {
    out += namedKeyText(special);
  } else {
    appendUtf8(out, character);
  }
  return out;
}

}  // namespace tui
