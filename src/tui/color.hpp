// Colours and the terminal's colour profile. The profile is a pure function
// of the environment's strings and of whether output is a terminal; a colour
// is turned into SGR parameters for a profile here, in one place, so that
// colours are downgraded the same way everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tui/environment.hpp"

namespace tui {

enum class ColorProfile { NoColor, Ansi16, Ansi256, TrueColor };

ColorProfile detectColorProfile(const Environment& env, bool outputIsTerminal);

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// A colour as styles name it: a palette number "0" to "255", or "#RRGGBB".
class Color {
 public:
  Color() = default;
  static Color palette(int index) { return Color(Kind::Palette, index, {}); }
  static Color rgb(Rgb value) { return Color(Kind::Rgb, 0, value); }
  // Parses "205" or "#A0B1C2"; anything else is no colour.
  static Color parse(std::string_view text);

  bool isSet() const { return kind_ != Kind::None; }

  // The SGR foreground parameters ("38;5;205", "91", ...) on this profile;
  // empty when the profile has no colour.
  std::string foregroundParams(ColorProfile profile) const;

  // The colour the terminal shows for foregroundParams(profile), taking
  // the basic colours as the standard palette has them; none without
  // colour.
  std::optional<Rgb> shownAs(ColorProfile profile) const;

 private:
  enum class Kind { None, Palette, Rgb };
  Color(Kind kind, int index, Rgb value) : kind_(kind), index_(index), rgb_(value) {}

  Kind kind_ = Kind::None;
  int index_ = 0;
  Rgb rgb_{};
};

// WCAG 2's relative luminance of an sRGB colour, and the contrast ratio of
// two colours (1 to 21).
double relativeLuminance(Rgb c);
double contrastRatio(Rgb a, Rgb b);

// The RGB value that the 256-colour palette gives an index.
Rgb paletteRgb(int index);
// The basic colour (0 to 15) nearest to `c`, judged in HSLuv space.
int nearestBasicColor(Rgb c);
// A palette index (16 to 255, cube or grey ramp) nearest to `c`.
int nearestPaletteColor(Rgb c);

}  // namespace tui
