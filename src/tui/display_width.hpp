// Display columns of characters and texts on the terminal. One width rule
// for the whole program: control characters and zero-width marks take no
// column, East Asian wide characters two, ambiguous ones two only when East
// Asian widths are asked for, everything else one.
#pragma once

#include <cstddef>
#include <string_view>

#include "tui/environment.hpp"

namespace tui {

// The environment variable that asks for East Asian widths when set to "1".
inline constexpr std::string_view kEastAsianWidthVariable = "TARNWICK_EAST_ASIAN_WIDTH";

// Whether ambiguous characters take two columns under this environment: the
// setting above when it is set, else a CJK locale with a multi-byte charset.
bool wantsEastAsianWidths(const Environment& env);

int codePointWidth(char32_t cp, bool eastAsian);

// The position just past the escape sequence that starts at `pos` (ESC up
// to and including the next ASCII letter, or the end of the text).
std::size_t escapeEnd(std::string_view text, std::size_t pos);

// Columns of a UTF-8 text. Escape sequences (ESC up to and including the
// next ASCII letter) take no columns; invalid bytes count as U+FFFD.
int textWidth(std::string_view text, bool eastAsian);

}  // namespace tui
