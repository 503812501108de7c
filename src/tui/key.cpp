#include "tui/key.hpp"

#include "tui/utf8.hpp"

namespace tui {

std::string Key::name() const {
  const std::string& base = kind == Kind::Characters ? chars : special;
  if (base.empty())
    return {};
  // Text of more than one character is text, never a key: "left" or
  // "enter" typed or pasted in one read must not act as that key.
  if (kind == Kind::Characters && toCodePoints(chars).size() != 1)
    return {};
  return alt ? "alt+" + base : base;
}

}  // namespace tui
