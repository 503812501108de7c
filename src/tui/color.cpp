/*
 * Works out how much colour the terminal can show and expresses colours within that limit. The
 * environment yields a profile; a colour then becomes SGR parameters for it, or the RGB value
 * those parameters stand for. Reduction to the 256-colour palette compares squared RGB distances,
 * while reduction to the sixteen basic colours compares hue, saturation and lightness in HSLuv.
 * The conversion chain runs from sRGB through linear light, XYZ and LUV to HSLuv. The only state
 * is a table of converted basic colours, filled on first use.
 */
#include "tui/color.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "tui/text.hpp"

namespace tui {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The profile that the terminal itself announces, before the forcing rules.
ColorProfile announcedProfile(const Environment& env, bool outputIsTerminal) {
  // This comes before any look at TERM, so piped output has no colour however capable the terminal
  // is.
  if (!outputIsTerminal || env.isSetNonEmpty("CI"))
    return ColorProfile::NoColor;
  if (env.value("GOOGLE_CLOUD_SHELL") == "true")
    return ColorProfile::TrueColor;
  const std::string_view term = env.value("TERM");
  const std::string colorTerm = lowerAscii(env.value("COLORTERM"));
  if (colorTerm == "24bit" || colorTerm == "truecolor") {
    // GNU screen passes 24-bit colour on badly; tmux calls itself screen too.
    if (term.substr(0, 6) == "screen" && env.value("TERM_PROGRAM") != "tmux") {
      return ColorProfile::Ansi256;
    }
    return ColorProfile::TrueColor;
  }
  if (colorTerm == "yes" || colorTerm == "true")
    return ColorProfile::Ansi256;
  if (term == "xterm-kitty" || term == "wezterm")
    return ColorProfile::TrueColor;
  if (term == "linux")
    return ColorProfile::Ansi16;
  // This must precede the plain "color" test, which xterm-256color would also satisfy and so end
  // up with 16 colours.
  if (contains(term, "256color"))
    return ColorProfile::Ansi256;
  if (contains(term, "color") || contains(term, "ansi"))
    return ColorProfile::Ansi16;
  return ColorProfile::NoColor;
}

// --- HSLuv (D65), as used to judge which basic colour is nearest. ---

struct Hsluv {
  double h, s, l;  // hue in degrees; saturation and lightness 0 to 1
};

// Undoes the sRGB transfer curve for a channel scaled to 0 to 1; the matrices and luminance
// weights below hold only for linear light.
double linearize(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

constexpr double kWhite[3] = {0.95045592705, 1.0, 1.08905775076};

void uvOf(double x, double y, double z, double& u, double& v) {
  // The denominator is zero for black, where the chromaticity is undefined; lightness is 0 there
  // too, so the zeros chosen have no effect on the chroma.
  const double denom = x + 15.0 * y + 3.0 * z;
  if (denom == 0) {
    u = v = 0;
  } else {
    u = 4.0 * x / denom;
    v = 9.0 * y / denom;
  }
}

// The largest chroma that stays inside sRGB for a lightness and hue.
double maxChroma(double l, double h) {
  // XYZ to linear sRGB, the inverse of the matrix written out in toHsluv; the two must change
  // together.
  static constexpr double m[3][3] = {
      {3.2409699419045214, -1.5373831775700935, -0.49861076029300328},
      {-0.96924363628087983, 1.8759675015077207, 0.041555057407175613},
      {0.055630079696993609, -0.20397695888897657, 1.0569715142428786}};
  constexpr double kappa = 903.2962962962963;
  constexpr double epsilon = 0.0088564516790356308;
  // 1560896 is 116 cubed: this inverts the lightness formula, giving relative luminance from a
  // lightness of 0 to 100. Near black the linear branch applies instead.
  const double sub1 = std::pow(l + 16.0, 3.0) / 1560896.0;
  const double sub2 = sub1 > epsilon ? sub1 : l / kappa;
  const double hrad = h / 360.0 * 2.0 * M_PI;
  double best = std::numeric_limits<double>::max();
  for (const auto& row : m) {
    // Each channel reaches its limit at 0 (t = 0) and at 1 (t = 1), and each limit is a straight
    // line in the chromaticity plane. The three channels therefore give six lines around the
    // displayable colours.
    for (int t = 0; t < 2; ++t) {
      const double top1 = (284517.0 * row[0] - 94839.0 * row[2]) * sub2;
      const double top2 =
          (838422.0 * row[2] + 769860.0 * row[1] + 731718.0 * row[0]) * l * sub2 - 769860.0 * t * l;
      const double bottom = (632260.0 * row[2] - 126452.0 * row[1]) * sub2 + 126452.0 * t;
      const double slope = top1 / bottom;
      const double intercept = top2 / bottom;
      // Distance from the grey point to this line along the hue's direction. A negative length
      // means the line lies behind, so it does not limit the chroma; the shortest of the others
      // does.
      const double length = intercept / (std::sin(hrad) - slope * std::cos(hrad));
      if (length >= 0)
        best = std::min(best, length);
    }
  }
  return best;
}

Hsluv toHsluv(Rgb c) {
  const double r = linearize(c.r / 255.0), g = linearize(c.g / 255.0), b = linearize(c.b / 255.0);
  const double x = 0.41239079926595948 * r + 0.35758433938387796 * g + 0.18048078840183429 * b;
  const double y = 0.21263900587151036 * r + 0.71516867876775593 * g + 0.072192315360733715 * b;
  const double z = 0.019330818715591851 * r + 0.11919477979462599 * g + 0.95053215224966058 * b;

  double l;
  // Below (6/29) cubed, about 0.00886, lightness is linear in luminance; above it, it follows the
  // cube root. Both branches give 0 to 1 rather than 0 to 100.
  if (y / kWhite[1] <= 6.0 / 29.0 * 6.0 / 29.0 * 6.0 / 29.0) {
    l = y / kWhite[1] * (29.0 / 3.0 * 29.0 / 3.0 * 29.0 / 3.0) / 100.0;
  } else {
    l = 1.16 * std::cbrt(y / kWhite[1]) - 0.16;
  }
  double ub, vb, un, vn;
  uvOf(x, y, z, ub, vb);
  uvOf(kWhite[0], kWhite[1], kWhite[2], un, vn);
  const double u = 13.0 * l * (ub - un);
  const double v = 13.0 * l * (vb - vn);

  // Greys have no chroma; their hue is taken as 0 rather than the angle of
  // rounding noise.
  double h = 0;
  if (std::abs(v - u) > 1e-4 && std::abs(u) > 1e-4) {
    // Adding 360 before the remainder brings atan2's negative angles into 0 to 360: -90 becomes
    // 270.
    h = std::fmod(57.29577951308232087721 * std::atan2(v, u) + 360.0, 360.0);
  }
  // Scaled by 100 because maxChroma works with lightness from 0 to 100.
  const double chroma = std::sqrt(u * u + v * v) * 100.0;
  const double l100 = l * 100.0;
  double s = 0;
  // At black and white the largest chroma shrinks to nothing, so the division is skipped and
  // saturation stays 0.
  if (l100 <= 99.9999999 && l100 >= 0.00000001)
    s = chroma / maxChroma(l100, h) * 100.0;
  // Rounding can carry a fully saturated colour slightly past 1.
  auto clamp01 = [](double value) { return value < 0 ? 0.0 : (value > 1 ? 1.0 : value); };
  return {h, clamp01(s / 100.0), clamp01(l)};
}

// Hue is in degrees while the other two run from 0 to 1; dividing by 100 makes 50 degrees weigh as
// much as half the saturation range.
double hsluvDistance(const Hsluv& a, const Hsluv& b) {
  const double dh = (a.h - b.h) / 100.0, ds = a.s - b.s, dl = a.l - b.l;
  return std::sqrt(dh * dh + ds * ds + dl * dl);
}

// The position is the colour number that basicParams turns into SGR codes, so the order must not
// change; it also settles ties in nearestBasicColor.
constexpr std::array<Rgb, 16> kBasic = {{{0x00, 0x00, 0x00},
                                         {0x80, 0x00, 0x00},
                                         {0x00, 0x80, 0x00},
                                         {0x80, 0x80, 0x00},
                                         {0x00, 0x00, 0x80},
                                         {0x80, 0x00, 0x80},
                                         {0x00, 0x80, 0x80},
                                         {0xc0, 0xc0, 0xc0},
                                         {0x80, 0x80, 0x80},
                                         {0xff, 0x00, 0x00},
                                         {0x00, 0xff, 0x00},
                                         {0xff, 0xff, 0x00},
                                         {0x00, 0x00, 0xff},
                                         {0xff, 0x00, 0xff},
                                         {0x00, 0xff, 0xff},
                                         {0xff, 0xff, 0xff}}};

// The steps are uneven, 95 first and then 40 each, so the nearest level is searched for rather
// than computed.
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// Normal colours 0 to 7 become 30 to 37, bright ones 8 to 15 become 90 to 97; 9 gives "91".
std::string basicParams(int n) {
  return std::to_string(n < 8 ? 30 + n : 90 + (n - 8));
}

}  // namespace

// NO_COLOR beats everything, CLICOLOR_FORCE included; a forced setting in turn beats CLICOLOR=0.
// Forcing only lifts a result of no colour to 16 colours and never changes a better profile. With
// CLICOLOR_FORCE=1 and output to a pipe the answer is Ansi16, even for TERM=xterm-256color.
ColorProfile detectColorProfile(const Environment& env, bool outputIsTerminal) {
  const std::string_view force = env.value("CLICOLOR_FORCE");
  const bool forced = !force.empty() && force != "0";
  if (env.isSetNonEmpty("NO_COLOR"))
    return ColorProfile::NoColor;
  if (env.value("CLICOLOR") == "0" && !forced)
    return ColorProfile::NoColor;
  const ColorProfile profile = announcedProfile(env, outputIsTerminal);
  if (profile == ColorProfile::NoColor && forced)
    return ColorProfile::Ansi16;
  return profile;
}

Color Color::parse(std::string_view text) {
  if (text.size() == 7 && text[0] == '#') {
    std::array<std::uint8_t, 3> v{};
    for (std::size_t i = 0; i < v.size(); ++i) {
      // Pair i starts at 1 + 2i, past the '#': "#A0B1C2" gives 160, 177 and 194. One bad pair
      // makes the whole text no colour.
      const auto component = parseDigits(text.substr(1 + 2 * i, 2), 16, 2);
      if (!component)
        return {};
      v[i] = static_cast<std::uint8_t>(*component);
    }
    return rgb({v[0], v[1], v[2]});
  }
  const auto n = parseDigits(text, 10, 3);
  return n && *n <= 255 ? palette(static_cast<int>(*n)) : Color{};
}

// `index` must be 0 to 255; it is not checked here. Index 205 is 189 within the cube, which splits
// into levels 5, 1 and 3, so 255, 95, 175. The grey ramp runs from 8 at 232 to 238 at 255.
Rgb paletteRgb(int index) {
  if (index < 16)
    return kBasic[index];
  if (index < 232) {
    const int i = index - 16;
    return {static_cast<std::uint8_t>(kCubeLevels[i / 36]),
            static_cast<std::uint8_t>(kCubeLevels[(i / 6) % 6]),
            static_cast<std::uint8_t>(kCubeLevels[i % 6])};
  }
  const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
  return {grey, grey, grey};
}

int nearestBasicColor(Rgb c) {
  // Converted once, at the first call; later calls convert only the target.
  static const auto basicHsluv = [] {
    std::array<Hsluv, 16> out{};
    for (std::size_t i = 0; i < kBasic.size(); ++i)
      out[i] = toHsluv(kBasic[i]);
    return out;
  }();
  const Hsluv target = toHsluv(c);
  int best = 0;
  double bestDistance = std::numeric_limits<double>::max();
  for (int i = 0; i < 16; ++i) {
    const double d = hsluvDistance(target, basicHsluv[i]);
    if (d < bestDistance) {  // strict: on a tie the lower number stays
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// Compares the best cube colour with the best grey. For 128, 128, 128 the cube offers 102 (135 in
// each channel, distance 147) and the ramp offers 244 (exactly 128), so 244 wins. On a tie the
// cube colour is taken.
int nearestPaletteColor(Rgb c) {
  auto nearestLevel = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v))
        best = i;
    }
    return best;
  };
  auto distance = [&c](Rgb p) {
    const int dr = p.r - c.r, dg = p.g - c.g, db = p.b - c.b;
    return dr * dr + dg * dg + db * db;
  };
  const int cube = 16 + 36 * nearestLevel(c.r) + 6 * nearestLevel(c.g) + nearestLevel(c.b);
  const int average = (c.r + c.g + c.b) / 3;
  // Adding 5 rounds to the nearest step of 10. The clamp is needed at both ends: an average of 255
  // would give step 25, beyond the last one, 23.
  int greyStep = (average - 8 + 5) / 10;
  greyStep = greyStep < 0 ? 0 : (greyStep > 23 ? 23 : greyStep);
  const int grey = 232 + greyStep;
  return distance(paletteRgb(grey)) < distance(paletteRgb(cube)) ? grey : cube;
}

// Follows the same choices as foregroundParams, case by case; a change to one needs the same
// change in the other, or contrast worked out from this value would not match what is written.
std::optional<Rgb> Color::shownAs(ColorProfile profile) const {
  if (profile == ColorProfile::NoColor || kind_ == Kind::None)
    return std::nullopt;
  if (kind_ == Kind::Palette) {
    if (index_ >= 16 && profile == ColorProfile::Ansi16)
      return kBasic[nearestBasicColor(paletteRgb(index_))];
    return paletteRgb(index_);
  }
  switch (profile) {
    case ColorProfile::TrueColor:
      return rgb_;
    case ColorProfile::Ansi256:
      return paletteRgb(nearestPaletteColor(rgb_));
    // Only Ansi16 gets here, since NoColor returned at the top.
    default:
      return kBasic[nearestBasicColor(rgb_)];
  }
}

double relativeLuminance(Rgb c) {
  return 0.2126 * linearize(c.r / 255.0) + 0.7152 * linearize(c.g / 255.0) +
         0.0722 * linearize(c.b / 255.0);
}

double contrastRatio(Rgb a, Rgb b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  // The 0.05 keeps the divisor above zero for black. White on black gives 1.05 / 0.05 = 21, equal
  // colours give 1, and the order of the arguments does not matter.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string Color::foregroundParams(ColorProfile profile) const {
  if (profile == ColorProfile::NoColor || kind_ == Kind::None)
    return {};
  if (kind_ == Kind::Palette) {
    // Basic colours keep their short codes on every profile that has colour. Higher indexes stay
    // palette numbers even on TrueColor, and are reduced only for Ansi16.
    if (index_ < 16)
      return basicParams(index_);
    if (profile == ColorProfile::Ansi16)
      return basicParams(nearestBasicColor(paletteRgb(index_)));
    return "38;5;" + std::to_string(index_);
  }
  switch (profile) {
    case ColorProfile::TrueColor:
      return "38;2;" + std::to_string(rgb_.r) + ";" + std::to_string(rgb_.g) + ";" +
             std::to_string(rgb_.b);
    case ColorProfile::Ansi256:
      return "38;5;" + std::to_string(nearestPaletteColor(rgb_));
    default:
      return basicParams(nearestBasicColor(rgb_));
  }
}

}  // namespace tui
