#include "tui/style.hpp"

#include <gtest/gtest.h>

#include "text.hpp"

#include "rows.hpp"
#include "tui/display_width.hpp"
#include "tui_printers.hpp"

namespace tui {
namespace {

Style warningStyle() {
  Style s;
  s.foreground = Color::palette(196);
  s.bold = true;
  s.roundedBorder = true;
  s.borderForeground = Color::palette(196);
  s.paddingLeft = 1;
  s.paddingRight = 1;
  s.width = 63;
  s.marginTop = 1;
  return s;
}

struct StyleCase {
  int color;
  bool bold;
  ColorProfile profile;
  std::string expected;
};

void PrintTo(const StyleCase& row, std::ostream* os) {
  testing_support::printFields(os, "color", row.color, "bold", row.bold, "profile", row.profile,
                               "expected", row.expected);
}

class StyledLine : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StyledLine, WrapsTheLineInItsSequence) {
  Style style;
  style.foreground = Color::palette(GetParam().color);
  style.bold = GetParam().bold;
  EXPECT_EQ(style.render("Title", {GetParam().profile, false}), GetParam().expected);
}

using P = ColorProfile;
INSTANTIATE_TEST_SUITE_P(
    EachStyleColourOnEachProfile, StyledLine,
    ::testing::Values(StyleCase{205, true, P::Ansi256, "\x1b[1;38;5;205mTitle\x1b[0m"},
                      StyleCase{205, true, P::TrueColor, "\x1b[1;38;5;205mTitle\x1b[0m"},
                      StyleCase{205, true, P::Ansi16, "\x1b[1;95mTitle\x1b[0m"},
                      StyleCase{205, true, P::NoColor, "Title"},
                      StyleCase{240, false, P::Ansi256, "\x1b[38;5;240mTitle\x1b[0m"},
                      StyleCase{240, false, P::Ansi16, "\x1b[90mTitle\x1b[0m"},
                      StyleCase{43, true, P::Ansi256, "\x1b[1;38;5;43mTitle\x1b[0m"},
                      StyleCase{43, true, P::Ansi16, "\x1b[1;96mTitle\x1b[0m"},
                      StyleCase{252, false, P::Ansi256, "\x1b[38;5;252mTitle\x1b[0m"},
                      StyleCase{252, false, P::Ansi16, "\x1b[37mTitle\x1b[0m"},
                      StyleCase{241, false, P::Ansi16, "\x1b[90mTitle\x1b[0m"},
                      StyleCase{196, true, P::Ansi16, "\x1b[1;91mTitle\x1b[0m"},
                      StyleCase{10, true, P::Ansi256, "\x1b[1;92mTitle\x1b[0m"},
                      StyleCase{10, true, P::Ansi16, "\x1b[1;92mTitle\x1b[0m"},
                      StyleCase{10, true, P::NoColor, "Title"}));

TEST(Style, EveryLineGetsItsOwnSequenceAndIsFilled) {
  Style help;
  help.foreground = Color::palette(241);
  const std::string out = help.render("\nHint: x", {ColorProfile::Ansi256, false});
  EXPECT_EQ(out, "\x1b[38;5;241m\x1b[0m       \n\x1b[38;5;241mHint: x\x1b[0m");
}

TEST(Style, BottomMarginAddsARowOfSpaces) {
  Style sub;
  sub.foreground = Color::palette(240);
  sub.marginBottom = 1;
  EXPECT_EQ(sub.render("abc", {ColorProfile::Ansi256, false}), "\x1b[38;5;240mabc\x1b[0m\n   ");
}

TEST(Style, TabsBecomeFourSpaces) {
  EXPECT_EQ(Style{}.render("a\tb", {ColorProfile::Ansi256, false}), "a    b");
}

TEST(Style, ProviderWarningBoxRowByRow) {
  const std::string text =
      "  WARNING: Do not remove default SSH keys or system services.\n"
      "Modifying these may lead to permanent loss of VM access.";
  const auto rows =
      testing_support::splitLines(warningStyle().render(text, {ColorProfile::Ansi256, false}));
  const std::string open = "\x1b[1;38;5;196m", close = "\x1b[0m";
  const std::string side = "\x1b[38;5;196m│\x1b[0m";
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], std::string(65, ' '));
  EXPECT_EQ(rows[1], "\x1b[38;5;196m╭" + testing_support::repeat("─", 63) + "╮\x1b[0m");
  EXPECT_EQ(rows[2], side + " " + open +
                         "  WARNING: Do not remove default SSH keys or system services." + close +
                         " " + side);
  EXPECT_EQ(rows[3], side + " " + open +
                         "Modifying these may lead to permanent loss of VM access." + close +
                         std::string(6, ' ') + side);
  EXPECT_EQ(rows[4], "\x1b[38;5;196m╰" + testing_support::repeat("─", 63) + "╯\x1b[0m");
}

TEST(Style, StatusWarningBoxMovesServicesToItsOwnLine) {
  const std::string text =
      "⚠️  WARNING: Do not remove default SSH keys or system services.\n"
      "Modifying these may lead to permanent loss of VM access.";
  const auto rows =
      testing_support::splitLines(warningStyle().render(text, {ColorProfile::NoColor, false}));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], std::string(65, ' '));
  EXPECT_EQ(rows[1], "╭" + testing_support::repeat("─", 63) + "╮");
  EXPECT_EQ(rows[2], "│ ⚠️  WARNING: Do not remove default SSH keys or system" +
                         std::string(9, ' ') + "│");
  EXPECT_EQ(rows[3], "│ services." + std::string(53, ' ') + "│");
  EXPECT_EQ(rows[4], "│ Modifying these may lead to permanent loss of VM access." +
                         std::string(6, ' ') + "│");
  EXPECT_EQ(rows[5], "╰" + testing_support::repeat("─", 63) + "╯");
  for (const auto& row : rows)
    EXPECT_EQ(textWidth(row, false), 65) << row;
}

struct WrapCase {
  std::string text;
  int limit;
  std::string expected;
};

void PrintTo(const WrapCase& row, std::ostream* os) {
  testing_support::printFields(os, "text", row.text, "limit", row.limit, "expected", row.expected);
}

class Wrapping : public ::testing::TestWithParam<WrapCase> {};

TEST_P(Wrapping, WrapsWordsThenCuts) {
  EXPECT_EQ(wrapText(GetParam().text, GetParam().limit, false), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Wrapping,
                         ::testing::Values(WrapCase{"aaa bbb ccc", 7, "aaa bbb\nccc"},
                                           WrapCase{"aaa  bbb", 10, "aaa  bbb"},
                                           WrapCase{"one-two three", 8, "one-two\nthree"},
                                           WrapCase{"abcdefghij", 4, "abcd\nefgh\nij"},
                                           WrapCase{"ab\ncd ef", 5, "ab\ncd ef"},
                                           WrapCase{"  lead word", 6, "  lead\nword"}));

}  // namespace
}  // namespace tui

namespace tui {
namespace {

TEST(Style, EastAsianBoxEdgesCoverTheContent) {
  Style box;
  box.roundedBorder = true;
  box.paddingLeft = box.paddingRight = 1;
  box.width = 9;
  const std::string out = box.render("abc", {ColorProfile::NoColor, true});
  std::vector<int> widths;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = out.find('\n', start);
    widths.push_back(textWidth(std::string_view(out).substr(start, end - start), true));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  ASSERT_EQ(widths.size(), 3u);
  // Sides and corners take two columns each; "─" too, so the 9-column content
  // gets five of them: one column more than the content row.
  EXPECT_EQ(widths[1], 2 + 9 + 2);
  EXPECT_EQ(widths[0], 2 + 10 + 2);
  EXPECT_EQ(widths[2], widths[0]);
}

}  // namespace
}  // namespace tui
