// gtest printers for the terminal layer's enums, so that a failed
// comparison says "Ansi256" rather than "4-byte object <02-00 00-00>".
#pragma once

#include "tui/color.hpp"

#include <ostream>

namespace tui {

inline void PrintTo(ColorProfile profile, std::ostream* os) {
  switch (profile) {
    case ColorProfile::NoColor:
      *os << "NoColor";
      return;
    case ColorProfile::Ansi16:
      *os << "Ansi16";
      return;
    case ColorProfile::Ansi256:
      *os << "Ansi256";
      return;
    case ColorProfile::TrueColor:
      *os << "TrueColor";
      return;
  }
  *os << "ColorProfile(" << static_cast<int>(profile) << ')';
}

}  // namespace tui
