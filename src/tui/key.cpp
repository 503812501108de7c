#include "tui/key.hpp"

namespace tui {

std::string Key::name() const {
  const std::string& base = kind == Kind::Characters ? chars : special;
  if (base.empty())
    return {};
  return alt ? "alt+" + base : base;
}

}  // namespace tui
