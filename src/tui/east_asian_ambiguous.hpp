// The code point ranges of ambiguous East Asian width, generated at build
// time from the Unicode data that Debian's unicode-data package ships.
#pragma once

#include <cstddef>

namespace tui {

struct CodeRange {
  char32_t first;
  char32_t last;
};

extern const CodeRange kEastAsianAmbiguous[];
extern const std::size_t kEastAsianAmbiguousCount;

}  // namespace tui
