#include "tui/key.hpp"

#include "tui/utf8.hpp"

namespace tui {

namespace {

bool isOneCharacter(std::string_view text) {
  return !text.empty() && decodeUtf8(text, 0).length == text.size();
}

}  // namespace

bool Key::is(KeyName key) const {
  std::string_view wanted = key.text();
  if (alt) {
    constexpr std::string_view kAlt = "alt+";
    if (wanted.substr(0, kAlt.size()) != kAlt)
      return false;
    wanted.remove_prefix(kAlt.size());
  }
  if (kind == Kind::Special)
    return !special.empty() && special == wanted;
  return isOneCharacter(chars) && chars == wanted;
}

std::string Key::name() const {
  const std::string& base = kind == Kind::Characters ? chars : special;
  if (base.empty())
    return {};
  // Text of more than one character is text, never a key: "left" or
  // "enter" typed or pasted in one read must not act as that key.
  if (kind == Kind::Characters && !isOneCharacter(chars))
    return {};
  return alt ? "alt+" + base : base;
}

}  // namespace tui
