#include "tui/screen_diff.hpp"

#include <gtest/gtest.h>

#include "rows.hpp"
#include "tui/display_width.hpp"
#include "vterm_screen.hpp"

namespace tui {
namespace {

using testing_support::VtermScreen;

// The rows a screen shows, trailing spaces cut.
std::vector<std::string> rowsOf(const VtermScreen& screen, int rows) {
  std::vector<std::string> out;
  for (int r = 0; r < rows; ++r)
    out.push_back(screen.row(r));
  return out;
}

TEST(FrameRenderer, TheFirstFrameShowsEveryRowOverWhateverWasThere) {
  VtermScreen screen(10, 4);
  screen.feed("old junk 1\r\nold junk 2\r\nold junk 3");
  FrameRenderer r;
  screen.feed(r.render("ab\ncd", {10, 4}, true));
  EXPECT_EQ(rowsOf(screen, 4), (std::vector<std::string>{"ab", "cd", "", ""}));
}

// Rows whose text did not change are not written at all: what the terminal
// shows there (here drawn by someone else meanwhile) stays.
TEST(FrameRenderer, OnlyChangedRowsAreWritten) {
  VtermScreen screen(10, 5);
  FrameRenderer r;
  screen.feed(r.render("one\ntwo\nthree", {10, 5}, false));
  screen.feed("\x1b[1;1HXXXX\x1b[3;1HYYYY");  // not through the renderer
  screen.feed(r.render("one\nTWO\nthree", {10, 5}, false));
  EXPECT_EQ(rowsOf(screen, 3), (std::vector<std::string>{"XXXX", "TWO", "YYYYe"}));
  EXPECT_EQ(r.render("one\nTWO\nthree", {10, 5}, false), "");
}

TEST(FrameRenderer, AShorterFrameLeavesNothingBelow) {
  VtermScreen screen(10, 5);
  FrameRenderer r;
  screen.feed(r.render("a\nb\nc", {10, 5}, false));
  screen.feed(r.render("a", {10, 5}, false));
  EXPECT_EQ(rowsOf(screen, 3), (std::vector<std::string>{"a", "", ""}));
}

TEST(FrameRenderer, TopRowsGiveWayWhenTheViewIsTaller) {
  VtermScreen screen(10, 2);
  FrameRenderer r;
  screen.feed(r.render("1\n2\n3\n4", {10, 2}, false));
  EXPECT_EQ(rowsOf(screen, 2), (std::vector<std::string>{"3", "4"}));
}

// A row as wide as the terminal keeps its last character.
TEST(FrameRenderer, AFullWidthRowKeepsItsLastCharacter) {
  VtermScreen screen(4, 2);
  FrameRenderer r;
  screen.feed(r.render("wxyz\nab", {4, 2}, false));
  screen.feed(r.render("abcd\nab", {4, 2}, false));
  EXPECT_EQ(rowsOf(screen, 2), (std::vector<std::string>{"abcd", "ab"}));
}

// A row that jumps with a cursor movement (as a row with an emoji of
// uncertain width does) leaves nothing of the old row in the cells it
// jumps over.
TEST(FrameRenderer, ARowThatJumpsLeavesNoOldCells) {
  VtermScreen screen(20, 2);
  FrameRenderer r;
  screen.feed(r.render("  Drop to Shell", {20, 2}, false));
  screen.feed(r.render("!\x1b[4GWARNING", {20, 2}, false));
  EXPECT_EQ(screen.row(0), "!  WARNING");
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

struct WrapCase {
  std::string line;
  int columns;
  std::string indent;
  std::vector<std::string> expected;
};

void PrintTo(const WrapCase& row, std::ostream* os) {
  testing_support::printFields(os, "line", row.line, "columns", row.columns, "indent", row.indent);
}

class WrapLine : public ::testing::TestWithParam<WrapCase> {};

// What a text shows, less its escape sequences and its spaces.
std::string shownLetters(std::string_view text) {
  std::string letters;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\x1b') {
      i = escapeEnd(text, i);
      continue;
    }
    if (text[i] != ' ')
      letters += text[i];
    ++i;
  }
  return letters;
}

// Every row fits, and no character of the line is lost: the rows, less
// their indents, spell the line again (spaces at the breaks aside).
TEST_P(WrapLine, BreaksAtSpacesAndKeepsStyles) {
  const WrapCase& c = GetParam();
  const std::vector<std::string> rows = wrapLine(c.line, c.columns, false, c.indent);
  EXPECT_EQ(rows, c.expected);
  std::string spelt;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_LE(textWidth(rows[i], false), c.columns) << rows[i];
    const std::string_view row = rows[i];
    if (i > 0) {
      ASSERT_EQ(row.substr(0, c.indent.size()), c.indent) << row;
      spelt += shownLetters(row.substr(c.indent.size()));
    } else {
      spelt += shownLetters(row);
    }
  }
  EXPECT_EQ(spelt, shownLetters(c.line));
}

const std::string kRed = "\x1b[38;5;196m";
const std::string kReset = "\x1b[0m";

INSTANTIATE_TEST_SUITE_P(
    Table, WrapLine,
    ::testing::Values(WrapCase{"fits", 4, "", {"fits"}},
                      WrapCase{"one two three", 8, "", {"one two", "three"}},
                      WrapCase{"│  Error: keys must start with sk-ant-",
                               20,
                               "│  ",
                               {"│  Error: keys must", "│  start with", "│  sk-ant-"}},
                      // A word wider than a row is broken inside.
                      WrapCase{"npm install -g @openai/codex",
                               10,
                               "  ",
                               {"npm", "  install", "  -g", "  @openai/", "  codex"}},
                      // The style open at the break goes on after the indent.
                      WrapCase{"│  " + kRed + "alpha beta" + kReset,
                               9,
                               "│  ",
                               {"│  " + kRed + "alpha" + kReset, "│  " + kRed + "beta" + kReset}},
                      // Spaces inside the lead-in are not places to break.
                      WrapCase{"└  abcdefgh", 6, "   ", {"└  abc", "   def", "   gh"}},
                      // A wide character goes whole to the next row.
                      WrapCase{"ab中", 3, "", {"ab", "中"}}));

}  // namespace
}  // namespace tui
