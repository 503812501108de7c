// Styled text for the terminal: a style (colour, bold, padding, width with
// word wrapping, a rounded border, margins) applied to a text, with every
// line wrapped in its own SGR sequence, for the colour profile and width
// mode of a render context.
#pragma once

#include <string>
#include <string_view>

#include "tui/color.hpp"
#include "tui/render_context.hpp"

namespace tui {

struct Style {
  Color foreground;
  bool bold = false;
  bool reverse = false;
  int paddingLeft = 0;
  int paddingRight = 0;
  int width = 0;  // 0: no width, no wrapping
  bool roundedBorder = false;
  Color borderForeground;
  int marginTop = 0;
  int marginBottom = 0;

  std::string render(std::string_view text, const RenderContext& context) const;

  // Colour and attributes only: no padding, width, border or margin.
  bool isPlain() const {
    return paddingLeft == 0 && paddingRight == 0 && width == 0 && !roundedBorder &&
           marginTop == 0 && marginBottom == 0;
  }
  // The SGR parameters of its colour and attributes on this profile.
  std::string sgrParameters(ColorProfile profile) const;
};

// The SGR sequence that resets every attribute.
inline constexpr std::string_view kSgrReset = "\x1b[0m";
// Appends `text` wrapped in the SGR sequence of `params` and a reset; the
// text alone when there are no parameters.
void appendSgrWrapped(std::string& out, std::string_view params, std::string_view text);

// Word-wraps at `limit` columns, then cuts lines that are still too long.
std::string wrapText(std::string_view text, int limit, bool eastAsian);

}  // namespace tui
