// A key event as the terminal delivers it, and its canonical name: the text
// that application code compares against ("up", "ctrl+c", "alt+b", or a
// single typed character such as "q"). Text of several characters is only
// text: it names no key.
#pragma once

#include <string>

namespace tui {

struct Key {
  enum class Kind { Characters, Special };

  Kind kind = Kind::Characters;
  std::string special;  // name of a special key ("up", "ctrl+a", "space"); empty for characters
  std::string chars;    // the characters the key carries, UTF-8; empty for most special keys
  bool alt = false;
  // Text the terminal delivered as one bracketed paste: never a command,
  // whatever it spells.
  bool paste = false;

  static Key characters(std::string text, bool alt = false) {
    return Key{Kind::Characters, {}, std::move(text), alt};
  }
  static Key named(std::string name, bool alt = false, std::string chars = {}) {
    return Key{Kind::Special, std::move(name), std::move(chars), alt};
  }
  static Key pasted(std::string text) {
    return Key{Kind::Characters, {}, std::move(text), false, true};
  }

  // "alt+" when Alt was held, then the special key's name or the one
  // character. Text of several characters (and a special key without a
  // name) names no key: the empty name.
  std::string name() const;

  bool operator==(const Key&) const = default;
};

}  // namespace tui
