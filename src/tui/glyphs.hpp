// The glyphs a terminal cannot draw: the Linux console's font and the VT
// terminals lack the box, list and arrow characters, and a locale that
// names another character set than UTF-8 shows them as something else
// (tmux replaces them with "_"). There every such character is drawn as an
// ASCII stand-in of the same width, so layouts stay and the highlighted row
// stays marked by something other than colour.
#pragma once

#include <string>
#include <string_view>

#include "tui/environment.hpp"

namespace tui {

// Whether the screens must be drawn in ASCII: TERM is "linux" or "vt…", or
// the locale that applies (LC_ALL, else LC_CTYPE, else LANG) is set and
// names a character set other than UTF-8 (C, POSIX, en_US.ISO-8859-1). No
// locale set at all keeps the glyphs.
bool wantsAsciiGlyphs(const Environment& env);

// `text` with every character outside ASCII replaced by its stand-in
// ("●" "*", "◇" "o", "►" ">", the box and the frame "+-|", "⚠" "!", an
// arrow "^" "v" "<" ">", a banner block "#"), any other by "?" for each
// column it takes; escape sequences and ASCII pass unchanged.
std::string asciiGlyphs(std::string_view text);

}  // namespace tui
