// A key event as the terminal delivers it, and its canonical name: the text
// that application code compares against ("up", "ctrl+c", "alt+b", or a
// single typed character such as "q"). Text of several characters is only
// text: it names no key.
#pragma once

#include <string>
#include <string_view>

namespace tui {

// A key's name as application code compares it. Code names keys through the
// constants of `keys` below, so a misspelt name does not compile.
class KeyName {
 public:
  constexpr explicit KeyName(std::string_view text) : text_(text) {}
  constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

namespace keys {
inline constexpr KeyName up{"up"}, down{"down"}, left{"left"}, right{"right"};
inline constexpr KeyName home{"home"}, end{"end"}, del{"delete"}, backspace{"backspace"};
inline constexpr KeyName enter{"enter"}, esc{"esc"}, tab{"tab"}, shiftTab{"shift+tab"};
inline constexpr KeyName altLeft{"alt+left"}, altRight{"alt+right"}, altB{"alt+b"}, altF{"alt+f"},
    altD{"alt+d"}, altBackspace{"alt+backspace"}, altDelete{"alt+delete"};
inline constexpr KeyName ctrlA{"ctrl+a"}, ctrlB{"ctrl+b"}, ctrlC{"ctrl+c"}, ctrlD{"ctrl+d"},
    ctrlE{"ctrl+e"}, ctrlF{"ctrl+f"}, ctrlH{"ctrl+h"}, ctrlK{"ctrl+k"}, ctrlN{"ctrl+n"},
    ctrlP{"ctrl+p"}, ctrlU{"ctrl+u"}, ctrlV{"ctrl+v"}, ctrlW{"ctrl+w"};
// Single characters that are keys of their own.
inline constexpr KeyName q{"q"}, j{"j"}, k{"k"}, h{"h"}, l{"l"};
}  // namespace keys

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

  // Whether this is the named key (text of several characters never is):
  // name() == key.text(), without building the name.
  bool is(KeyName key) const;

  bool operator==(const Key&) const = default;
};

}  // namespace tui
