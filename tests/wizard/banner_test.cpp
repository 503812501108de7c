#include "wizard/banner.hpp"

#include <gtest/gtest.h>

#include "text.hpp"

#include "tui/display_width.hpp"
#include "tui/style.hpp"

namespace wizard {
namespace {

// The test binary's output is not a terminal and CI may be set, so the
// process profile is no colour; the gradient's colours are checked through
// true colour by rendering the same steps with a forced profile below.
TEST(Banner, GeometryOfTheRows) {
  const std::string& text = banner();
  ASSERT_EQ(text.front(), '\n');
  ASSERT_EQ(text.back(), '\n');
  const auto rows = testing_support::splitLines(text.substr(1, text.size() - 2));
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], std::string(15, ':') + std::string(6, ' '));
  for (std::size_t i = 1; i < 7; ++i) {
    EXPECT_EQ(tui::textWidth(rows[i], false), 102) << i;
    EXPECT_EQ(rows[i].substr(21, 2), "  ") << i;
    EXPECT_EQ(rows[i].back(), ' ') << i;
  }
  EXPECT_EQ(rows[1].substr(0, 21), std::string(15, ':') + std::string(6, ' '));
  EXPECT_EQ(rows[3].substr(0, 21), std::string(21, ':'));
  EXPECT_EQ(rows[4].substr(0, 21), std::string(8, ':') + std::string(5, ' ') + std::string(8, ':'));
  EXPECT_EQ(rows[6].substr(0, 21), std::string(8, ':') + std::string(5, ' ') + std::string(8, ':'));
}

}  // namespace
}  // namespace wizard

namespace wizard {
namespace {

// The grey of each styled character in a true-colour rendering, as hex.
std::vector<std::string> greys(const std::string& rendered) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while ((pos = rendered.find("\x1b[38;2;", pos)) != std::string::npos) {
    pos += 7;
    const int v = std::stoi(rendered.substr(pos));
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", v, v, v);
    out.emplace_back(hex);
  }
  return out;
}

std::string gradientRender(std::string_view text) {
  return wizard::gradientRender(text, tui::ColorProfile::TrueColor);
}

TEST(Gradient, ListedCases) {
  EXPECT_EQ(greys(gradientRender("ab")), (std::vector<std::string>{"#FFFFFF", "#555555"}));
  EXPECT_EQ(
      greys(gradientRender("abcdef")),
      (std::vector<std::string>{"#FFFFFF", "#DDDDDD", "#BBBBBB", "#999999", "#767676", "#555555"}));
  EXPECT_EQ(greys(gradientRender("a")), (std::vector<std::string>{"#FFFFFF"}));
  EXPECT_EQ(greys(gradientRender("é")), (std::vector<std::string>{"#FFFFFF"}));
  EXPECT_EQ(greys(gradientRender("aé")), (std::vector<std::string>{"#FFFFFF", "#AAAAAA"}));
}

TEST(Gradient, SpacesAndLineBreaksStayPlain) {
  EXPECT_EQ(gradientRender("a b"), "\x1b[38;2;255;255;255ma\x1b[0m \x1b[38;2;85;85;85mb\x1b[0m\n");
  EXPECT_EQ(gradientRender(""), "\n");
  EXPECT_EQ(gradientRender("a\n"), "\x1b[38;2;255;255;255ma\x1b[0m\n\n");
}

TEST(Gradient, BannerRowOneFadesToGrey88) {
  const std::string out = gradientRender(banner());
  const std::string firstRow = out.substr(1, out.find('\n', 1) - 1);
  const auto g = greys(firstRow);
  ASSERT_EQ(g.size(), 15u);
  EXPECT_EQ(g.back(), "#888888");
}

}  // namespace
}  // namespace wizard
