// How one run draws: the terminal's colour profile and whether characters
// of ambiguous East Asian width take two columns. Decided once at start-up
// from the environment and handed by value to everything that renders or
// measures text, so no drawing code reads process-wide state.
#pragma once

#include "tui/color.hpp"
#include "tui/display_width.hpp"
#include "tui/environment.hpp"

namespace tui {

struct RenderContext {
  ColorProfile profile = ColorProfile::NoColor;
  bool eastAsian = false;

  static RenderContext fromEnvironment(const Environment& env, bool outputIsTerminal) {
    return {detectColorProfile(env, outputIsTerminal), wantsEastAsianWidths(env)};
  }

  bool operator==(const RenderContext&) const = default;
};

}  // namespace tui
