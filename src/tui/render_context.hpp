// How one run draws: the terminal's colour profile, whether characters of
// ambiguous East Asian width take two columns, and whether only ASCII can be
// drawn. Decided once at start-up
// from the environment and handed by value to everything that renders or
// measures text, so no drawing code reads process-wide state.
#pragma once

#include "tui/color.hpp"
#include "tui/display_width.hpp"
#include "tui/environment.hpp"
#include "tui/glyphs.hpp"

namespace tui {

struct RenderContext {
  ColorProfile profile = ColorProfile::NoColor;
  bool eastAsian = false;
  bool ascii = false;  // ASCII stand-ins, one column each, for the glyphs

  static RenderContext fromEnvironment(const Environment& env, bool outputIsTerminal) {
    const bool ascii = wantsAsciiGlyphs(env);
    return {detectColorProfile(env, outputIsTerminal), wantsEastAsianWidths(env) && !ascii, ascii};
  }

  bool operator==(const RenderContext&) const = default;
};

}  // namespace tui
