// A key event as the terminal delivers it: a named key (a cursor key,
// enter, F1) or one character, with the modifiers held, and the text it
// carries. Keys compare as values; the canonical name ("up", "ctrl+c",
// "alt+b", "q") is for printing and tests. Text of several characters is
// only text: it is no key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tui {

// The keys that are not characters.
enum class NamedKey : std::uint8_t {
  None,  // a character, or text
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  Insert,
  Delete,
  PageUp,
  PageDown,
  Enter,
  Esc,
  Tab,
  Backspace,
  Space,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

// The modifiers held with a key, as a mask.
enum Modifier : std::uint8_t { kShift = 1, kAlt = 2, kCtrl = 4 };

// The name of a named key ("up", "pgdown", "f1"); empty for None.
std::string_view namedKeyText(NamedKey key);

// A key as code names it to compare: a named key, or one character, with
// the modifiers that must be held (and no others).
struct KeyName {
  NamedKey special = NamedKey::None;
  char32_t character = 0;  // with NamedKey::None
  std::uint8_t modifiers = 0;

  constexpr KeyName(NamedKey key, std::uint8_t mods = 0) : special(key), modifiers(mods) {}
  constexpr KeyName(char32_t c, std::uint8_t mods = 0) : character(c), modifiers(mods) {}
};

namespace keys {
inline constexpr KeyName up{NamedKey::Up}, down{NamedKey::Down}, left{NamedKey::Left},
    right{NamedKey::Right};
inline constexpr KeyName home{NamedKey::Home}, end{NamedKey::End}, del{NamedKey::Delete},
    backspace{NamedKey::Backspace};
inline constexpr KeyName enter{NamedKey::Enter}, esc{NamedKey::Esc}, tab{NamedKey::Tab},
    shiftTab{NamedKey::Tab, kShift};
inline constexpr KeyName altLeft{NamedKey::Left, kAlt}, altRight{NamedKey::Right, kAlt},
    altB{U'b', kAlt}, altF{U'f', kAlt}, altD{U'd', kAlt}, altBackspace{NamedKey::Backspace, kAlt},
    altDelete{NamedKey::Delete, kAlt};
inline constexpr KeyName ctrlA{U'a', kCtrl}, ctrlB{U'b', kCtrl}, ctrlC{U'c', kCtrl},
    ctrlD{U'd', kCtrl}, ctrlE{U'e', kCtrl}, ctrlF{U'f', kCtrl}, ctrlH{U'h', kCtrl},
    ctrlK{U'k', kCtrl}, ctrlN{U'n', kCtrl}, ctrlP{U'p', kCtrl}, ctrlU{U'u', kCtrl},
    ctrlV{U'v', kCtrl}, ctrlW{U'w', kCtrl};
// Single characters that are keys of their own.
inline constexpr KeyName q{U'q'}, j{U'j'}, k{U'k'}, h{U'h'}, l{U'l'}, t{U't'}, y{U'y'};
}  // namespace keys

struct Key {
  NamedKey special = NamedKey::None;
  // The one character of a character key (with ctrl: the character held
  // with it, "c" for ctrl+c); 0 for a named key and for text of several
  // characters.
  char32_t character = 0;
  std::uint8_t modifiers = 0;
  // The characters the key carries, UTF-8: typed text, " " for space;
  // empty for the other named keys and for ctrl+ keys.
  std::string chars;
  // Text the terminal delivered as one bracketed paste: never a command,
  // whatever it spells.
  bool paste = false;

  // Typed text (one character: a key of its own).
  static Key characters(std::string text, std::uint8_t modifiers = 0);
  // A named key.
  static Key named(NamedKey key, std::uint8_t modifiers = 0, std::string chars = {});
  // A character held with ctrl (and maybe more): "ctrl+c".
  static Key control(char32_t character, std::uint8_t modifiers = 0);
  static Key pasted(std::string text);

  bool alt() const { return (modifiers & kAlt) != 0; }

  // Whether this is the key `key` names: the same named key or character,
  // with exactly its modifiers. Text of several characters never is.
  bool is(KeyName key) const;

  // "alt+", "ctrl+", "shift+" for the modifiers held, then the named key's
  // name or the character ("ctrl+c", "shift+tab", "alt+x"); text of several
  // characters names no key: the empty name.
  std::string name() const;

  bool operator==(const Key&) const = default;
};

}  // namespace tui
