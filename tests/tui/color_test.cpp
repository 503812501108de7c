/*
 * Checks how the colour profile is chosen from environment variables, and which SGR parameters a
 * colour gives under each profile. Two tables drive the parameterized tests: one row becomes one
 * test, and its PrintTo describes the row when it fails. The remaining tests cover 24-bit colours,
 * text that is no colour, and the RGB values behind palette indexes.
 */
#include "tui/color.hpp"

#include <gtest/gtest.h>

#include "rows.hpp"
#include "tui_printers.hpp"

namespace tui {
namespace {

// One environment as NAME=value entries, the terminal flag handed to detectColorProfile, and the
// profile that must come out.
struct ProfileCase {
  std::vector<std::string> env;
  bool terminal;
  ColorProfile expected;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ProfileCase.
void PrintTo(const ProfileCase& row, std::ostream* os) {
  testing_support::printFields(os, "env", row.env, "terminal", row.terminal, "expected",
                               row.expected);
}

class Profiles : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(Profiles, FollowTheEnvironment) {
  EXPECT_EQ(detectColorProfile(Environment(GetParam().env), GetParam().terminal),
            GetParam().expected);
}

using P = ColorProfile;
// Many rows differ from a neighbour in one entry, to show which variable wins. NO_COLOR beats
// CLICOLOR_FORCE, which in turn beats CLICOLOR=0 and a missing terminal. An empty value counts as
// unset: "CI=" leaves Ansi256 in place. COLORTERM=truecolor lifts xterm to TrueColor, but
// screen-256color stays at Ansi256 unless TERM_PROGRAM=tmux is there too.
INSTANTIATE_TEST_SUITE_P(
    Table, Profiles,
    ::testing::Values(
        ProfileCase{{"TERM=xterm-256color"}, true, P::Ansi256},
        ProfileCase{{"TERM=xterm-256color"}, false, P::NoColor},
        ProfileCase{{"TERM=xterm-256color", "CI=true"}, true, P::NoColor},
        ProfileCase{{"TERM=xterm-256color", "CI="}, true, P::Ansi256},
        ProfileCase{{"TERM=xterm-256color", "NO_COLOR=1"}, true, P::NoColor},
        ProfileCase{{"TERM=xterm-256color", "NO_COLOR="}, true, P::Ansi256},
        ProfileCase{{"TERM=xterm-256color", "CLICOLOR=0"}, true, P::NoColor},
        ProfileCase{{"TERM=xterm-256color", "CLICOLOR=0", "CLICOLOR_FORCE=1"}, true, P::Ansi256},
        ProfileCase{{"TERM=dumb", "CLICOLOR_FORCE=1"}, false, P::Ansi16},
        ProfileCase{{"TERM=dumb", "CLICOLOR_FORCE=0"}, true, P::NoColor},
        ProfileCase{{"NO_COLOR=1", "CLICOLOR_FORCE=1"}, true, P::NoColor},
        ProfileCase{{"TERM=xterm", "GOOGLE_CLOUD_SHELL=true"}, true, P::TrueColor},
        ProfileCase{{"TERM=xterm", "COLORTERM=truecolor"}, true, P::TrueColor},
        ProfileCase{{"TERM=xterm", "COLORTERM=24BIT"}, true, P::TrueColor},
        ProfileCase{{"TERM=screen-256color", "COLORTERM=truecolor"}, true, P::Ansi256},
        ProfileCase{{"TERM=screen-256color", "COLORTERM=truecolor", "TERM_PROGRAM=tmux"},
                    true,
                    P::TrueColor},
        ProfileCase{{"TERM=xterm", "COLORTERM=yes"}, true, P::Ansi256},
        ProfileCase{{"TERM=xterm-kitty"}, true, P::TrueColor},
        ProfileCase{{"TERM=wezterm"}, true, P::TrueColor},
        ProfileCase{{"TERM=linux"}, true, P::Ansi16},
        ProfileCase{{"TERM=xterm-color"}, true, P::Ansi16},
        ProfileCase{{"TERM=ansi"}, true, P::Ansi16}, ProfileCase{{"TERM=xterm"}, true, P::NoColor},
        ProfileCase{{"TERM=dumb"}, true, P::NoColor}, ProfileCase{{}, true, P::NoColor}));

// A palette index needs no conversion on the two richer profiles, so they share one expected
// string; only the 16-colour profile has its own.
struct ParamCase {
  std::string color;
  std::string trueOr256;
  std::string sixteen;
};

void PrintTo(const ParamCase& row, std::ostream* os) {
  testing_support::printFields(os, "color", row.color, "trueOr256", row.trueOr256, "sixteen",
                               row.sixteen);
}

class PaletteParams : public ::testing::TestWithParam<ParamCase> {};

TEST_P(PaletteParams, MatchEachProfile) {
  const Color c = Color::parse(GetParam().color);
  EXPECT_EQ(c.foregroundParams(ColorProfile::TrueColor), GetParam().trueOr256);
  EXPECT_EQ(c.foregroundParams(ColorProfile::Ansi256), GetParam().trueOr256);
  EXPECT_EQ(c.foregroundParams(ColorProfile::Ansi16), GetParam().sixteen);
  // NoColor gives an empty parameter string even for a colour that is set.
  EXPECT_EQ(c.foregroundParams(ColorProfile::NoColor), "");
}

// The 16-colour column is the nearest basic colour by HSLuv distance.
INSTANTIATE_TEST_SUITE_P(
    Table, PaletteParams,
    ::testing::Values(ParamCase{"10", "92", "92"}, ParamCase{"1", "31", "31"},
                      ParamCase{"15", "97", "97"}, ParamCase{"43", "38;5;43", "96"},
                      ParamCase{"196", "38;5;196", "91"}, ParamCase{"205", "38;5;205", "95"},
                      ParamCase{"240", "38;5;240", "90"}, ParamCase{"241", "38;5;241", "90"},
                      ParamCase{"252", "38;5;252", "37"}));

TEST(Color, TwentyFourBitOnEachProfile) {
  const Color grey = Color::parse("#AAAAAA");
  EXPECT_EQ(grey.foregroundParams(ColorProfile::TrueColor), "38;2;170;170;170");
  // 170 lies between grey 248 (8 + 10 * 16 = 168) and the colour cube's 175, and the grey is
  // nearer.
  EXPECT_EQ(grey.foregroundParams(ColorProfile::Ansi256), "38;5;248");
  // The grey ramp ends at 238, so pure white has to come from the cube's last entry, 231.
  EXPECT_EQ(Color::parse("#FFFFFF").foregroundParams(ColorProfile::Ansi256), "38;5;231");
  EXPECT_EQ(Color::parse("#555555").foregroundParams(ColorProfile::Ansi256), "38;5;240");
  EXPECT_EQ(Color::parse("#FFFFFF").foregroundParams(ColorProfile::Ansi16), "97");
  EXPECT_EQ(Color::parse("#000000").foregroundParams(ColorProfile::Ansi16), "30");
}

TEST(Color, ParseRejectsMalformedText) {
  // Covers both sides of the palette range, a hex form one digit short, digits that are not hex,
  // and a number with trailing text, which must fail as a whole.
  for (const char* text : {"", "256", "-1", "#12345", "#GGGGGG", "abc", "1a"}) {
    EXPECT_FALSE(Color::parse(text).isSet()) << text;
  }
}

TEST(Color, PaletteValues) {
  EXPECT_EQ(paletteRgb(16), (Rgb{0, 0, 0}));
  EXPECT_EQ(paletteRgb(231), (Rgb{255, 255, 255}));
  // Cube entries are 16 + 36r + 6g + b: 43 - 16 = 27 gives r 0, g 4, b 3, and levels 4 and 3 are
  // 215 and 175.
  EXPECT_EQ(paletteRgb(43), (Rgb{0, 215, 175}));
  EXPECT_EQ(paletteRgb(232), (Rgb{8, 8, 8}));
  // The last grey: 8 + 10 * (255 - 232) = 238.
  EXPECT_EQ(paletteRgb(255), (Rgb{238, 238, 238}));
}

}  // namespace
}  // namespace tui
