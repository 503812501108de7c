#include "tui/screen_diff.hpp"

#include <gtest/gtest.h>

#include "rows.hpp"
#include "tui/display_width.hpp"

namespace tui {
namespace {

TEST(FrameRenderer, FirstFrameWritesEveryRow) {
  FrameRenderer r;
  EXPECT_EQ(r.render("ab\ncd", {10, 5}, false), "\x1b[1;1Hab\x1b[K\x1b[2;1Hcd\x1b[K");
}

TEST(FrameRenderer, OnlyChangedRowsAreRewritten) {
  FrameRenderer r;
  r.render("one\ntwo\nthree", {10, 5}, false);
  EXPECT_EQ(r.render("one\nTWO\nthree", {10, 5}, false), "\x1b[2;1HTWO\x1b[K");
  EXPECT_EQ(r.render("one\nTWO\nthree", {10, 5}, false), "");
}

TEST(FrameRenderer, ShorterFrameErasesWhatIsBelow) {
  FrameRenderer r;
  r.render("a\nb\nc", {10, 5}, false);
  EXPECT_EQ(r.render("a", {10, 5}, false), "\x1b[2;1H\x1b[J");
}

TEST(FrameRenderer, RepaintErasesAndWritesAll) {
  FrameRenderer r;
  r.render("a\nb", {10, 5}, false);
  EXPECT_EQ(r.render("a\nb", {10, 5}, true), "\x1b[2J\x1b[1;1Ha\x1b[K\x1b[2;1Hb\x1b[K");
}

TEST(FrameRenderer, TopRowsGiveWayWhenTheViewIsTaller) {
  FrameRenderer r;
  EXPECT_EQ(r.render("1\n2\n3\n4", {10, 2}, false), "\x1b[1;1H3\x1b[K\x1b[2;1H4\x1b[K");
}

TEST(FrameRenderer, FullWidthRowIsNotFollowedByAnErase) {
  FrameRenderer r;
  EXPECT_EQ(r.render("abcd", {4, 2}, false), "\x1b[1;1Habcd");
}

struct FitCase {
  std::string line;
  int columns;
  std::string expected;
};

void PrintTo(const FitCase& row, std::ostream* os) {
  testing_support::printFields(os, "line", row.line, "columns", row.columns, "expected",
                               row.expected);
}

class FitLine : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitLine, CutsByColumns) {
  EXPECT_EQ(fitLine(GetParam().line, GetParam().columns, false), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FitLine,
    ::testing::Values(FitCase{"hello", 10, "hello"}, FitCase{"hello", 3, "hel"},
                      FitCase{"█▀▄█", 2, "█▀"}, FitCase{"中文字", 3, "中"},
                      FitCase{"\x1b[1mabc\x1b[0m", 2, "\x1b[1mab\x1b[0m"},
                      FitCase{"ab\x1b[38;5;205mcd\x1b[0m", 2, "ab\x1b[38;5;205m\x1b[0m"},
                      FitCase{"e\xcc\x81x", 1, "e\xcc\x81"}));

}  // namespace
}  // namespace tui
