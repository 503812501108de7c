// The light theme's colours against a white background, and how the
// background is told.
#include "wizard/theme.hpp"

#include <gtest/gtest.h>

#include "rows.hpp"
#include "tui_printers.hpp"
#include "wizard/banner.hpp"

namespace wizard {
namespace {

constexpr tui::Rgb kWhite{255, 255, 255};

// Every text colour of the light theme, and the banner's greys, reach 4.5:1
// against white as each profile shows them (WCAG 2).
TEST(LightTheme, EveryColourHasContrastOnWhite) {
  for (auto profile :
       {tui::ColorProfile::TrueColor, tui::ColorProfile::Ansi256, tui::ColorProfile::Ansi16}) {
    const Styles s = makeStyles(true, profile);
    const std::pair<const char*, tui::Color> colours[] = {
        {"title", s.title.foreground},
        {"subTitle", s.subTitle.foreground},
        {"focusedTitle", s.focusedTitle.foreground},
        {"normalTitle", s.normalTitle.foreground},
        {"dimDesc", s.dimDesc.foreground},
        {"help", s.help.foreground},
        {"warning", s.warning.foreground},
        {"warning border", s.warning.borderForeground},
        {"success", s.success.foreground},
        {"alert", s.alert.foreground},
    };
    for (const auto& [name, colour] : colours) {
      const auto shown = colour.shownAs(profile);
      ASSERT_TRUE(shown) << name;
      EXPECT_GE(tui::contrastRatio(*shown, kWhite), 4.5)
          << name << " on " << ::testing::PrintToString(profile);
    }
    for (std::size_t at = 0; at < 60; ++at) {
      const std::uint8_t grey = gradientGrey(at, 60, true);
      const auto shown = tui::Color::rgb({grey, grey, grey}).shownAs(profile);
      ASSERT_TRUE(shown);
      EXPECT_GE(tui::contrastRatio(*shown, kWhite), 4.5)
          << "banner column " << at << " on " << ::testing::PrintToString(profile);
    }
  }
}

TEST(LightTheme, ContrastFollowsWcag) {
  EXPECT_NEAR(tui::contrastRatio(kWhite, {0, 0, 0}), 21.0, 1e-9);
  EXPECT_NEAR(tui::contrastRatio({0x76, 0x76, 0x76}, kWhite), 4.54, 0.01);
  EXPECT_NEAR(tui::contrastRatio(kWhite, kWhite), 1.0, 1e-9);
}

struct FgBgCase {
  std::string value;
  std::optional<bool> light;
};

void PrintTo(const FgBgCase& row, std::ostream* os) {
  testing_support::printFields(os, "COLORFGBG", row.value);
}

class ColorFgBg : public ::testing::TestWithParam<FgBgCase> {};

TEST_P(ColorFgBg, NamesTheBackground) {
  std::vector<std::string> env;
  if (!GetParam().value.empty())
    env.push_back("COLORFGBG=" + GetParam().value);
  EXPECT_EQ(lightBackgroundFromEnvironment(tui::Environment(env)), GetParam().light);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColorFgBg,
    ::testing::Values(FgBgCase{"15;0", false}, FgBgCase{"0;15", true}, FgBgCase{"0;7", true},
                      FgBgCase{"7;8", false}, FgBgCase{"0;default;15", true},
                      FgBgCase{"default;default", std::nullopt}, FgBgCase{"0;16", std::nullopt},
                      FgBgCase{"0;", std::nullopt}, FgBgCase{"", std::nullopt}));

TEST(Background, LightOrDarkByLuminance) {
  EXPECT_TRUE(isLightBackground(kWhite));
  EXPECT_TRUE(isLightBackground({0xfd, 0xf6, 0xe3}));   // Solarized light
  EXPECT_FALSE(isLightBackground({0x00, 0x2b, 0x36}));  // Solarized dark
  EXPECT_FALSE(isLightBackground({0, 0, 0}));
}

// The dark theme is the one the screens have always had.
TEST(DarkTheme, IsTheDefault) {
  const Theme dark = makeTheme({tui::ColorProfile::Ansi256, false});
  EXPECT_FALSE(dark.lightBackground);
  std::string title;
  dark.paint(title, dark.styles.title, "T");
  EXPECT_EQ(title, "\x1b[1;38;5;205mT\x1b[0m");
  EXPECT_NE(dark.head, makeTheme({tui::ColorProfile::Ansi256, false}, true).head);
}

// With no background known, the rows that the dark theme draws near-white
// (list names) or bright green (the running agent) take the terminal's own
// foreground, readable on any background; the rest is the dark theme.
TEST(UnknownBackground, NamesInTheTerminalsOwnColour) {
  const Theme unknown = makeTheme({tui::ColorProfile::Ansi256, false}, std::nullopt);
  const Theme dark = makeTheme({tui::ColorProfile::Ansi256, false}, false);
  EXPECT_FALSE(unknown.backgroundKnown);
  EXPECT_TRUE(dark.backgroundKnown);
  auto painted = [](const Theme& t, const tui::Style& style) {
    std::string out;
    t.paint(out, style, "x");
    return out;
  };
  EXPECT_EQ(painted(unknown, unknown.styles.normalTitle), "x");
  EXPECT_EQ(painted(dark, dark.styles.normalTitle), "\x1b[38;5;252mx\x1b[0m");
  EXPECT_EQ(painted(unknown, unknown.styles.success), "\x1b[1mx\x1b[0m");
  EXPECT_EQ(painted(unknown, unknown.styles.title), painted(dark, dark.styles.title));
  EXPECT_EQ(painted(unknown, unknown.styles.focusedTitle), painted(dark, dark.styles.focusedTitle));
}

}  // namespace
}  // namespace wizard
