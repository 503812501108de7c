#include "wizard/page.hpp"

#include <gtest/gtest.h>

#include "text.hpp"

namespace wizard {
namespace {

using Part = Page::Part;
const auto rows = testing_support::splitLines;

// A step-like page: a title and its bar, `body` list rows each followed by
// a spacer, the one at `focus` highlighted, and two rows of hints. The rows
// say things the screens use as marks, so only the page's own parts can
// tell where the head, the highlighted row and the foot are.
Page listPage(int body, int focus) {
  Page page;
  page.line("│   ") += "┌   Title";
  page.spacer("│");
  page.begin(Part::Body);
  for (int i = 0; i < body; ++i) {
    const std::string text = i == focus ? "target" : i % 3 == 0 ? "► not this" : "└  nor this";
    page.line("│  ") += "◇  " + text + " " + std::to_string(i);
    if (i == focus)
      page.focusHere();
    page.spacer("│");
  }
  page.begin(Part::Foot);
  page.line("   ") += "└  hints";
  page.line() += "last";
  return page;
}

// In a short window the head stays on top and the foot at the bottom, the
// highlighted row shows between them, and the spacers went first.
TEST(Page, TheWindowKeepsTheHeadTheHighlightedRowAndTheFoot) {
  for (int focus : {0, 7, 19}) {
    for (std::size_t height : {6u, 9u, 14u}) {
      const auto shown = rows(listPage(20, focus).wrap(80, false).window(height));
      const std::string where = "focus " + std::to_string(focus) + ", height " +
                                std::to_string(height) + ":\n" +
                                listPage(20, focus).wrap(80, false).window(height);
      ASSERT_EQ(shown.size(), height) << where;
      EXPECT_EQ(shown[0], "┌   Title") << where;
      EXPECT_EQ(shown[1], "│") << where;
      EXPECT_EQ(shown[height - 2], "└  hints") << where;
      EXPECT_EQ(shown[height - 1], "last") << where;
      EXPECT_NE(std::find(shown.begin(), shown.end(), "◇  target " + std::to_string(focus)),
                shown.end())
          << where;
      EXPECT_EQ(std::count(shown.begin() + 2, shown.end() - 2, "│"), 0) << where;
    }
  }
}

// Without a highlighted row the body shows from its top; where it fits,
// every row shows, spacers too.
TEST(Page, AWindowWithRoomShowsEverything) {
  Page page = listPage(3, -1);
  const Rows wrapped = page.wrap(80, false);
  EXPECT_EQ(wrapped.all(), page.text());
  EXPECT_EQ(wrapped.window(wrapped.size()), page.text());
  EXPECT_EQ(rows(wrapped.window(5)),
            (std::vector<std::string>{"┌   Title", "│", "◇  ► not this 0", "└  hints", "last"}));
}

// A row wider than the window goes on behind its line's indent; a line
// holding line feeds is several rows; a row of nothing but spaces (a
// styled block's filler) is cut, not wrapped into more empty rows.
TEST(Page, WrappedRowsGoOnBehindTheirLinesIndent) {
  Page page;
  page.line() += "Head";
  page.begin(Part::Body);
  page.line("│   ") += "│   one two three four five six";
  page.line() += std::string(30, ' ') + "\nHint: a b";
  page.line("  ") += "\x1b[1m► Drop to Shell now\x1b[0m";
  EXPECT_EQ(rows(page.wrap(16, false).all()),
            (std::vector<std::string>{"Head", "│   one two", "│   three four", "│   five six",
                                      std::string(16, ' '), "Hint: a b",
                                      "\x1b[1m► Drop to Shell\x1b[0m", "  \x1b[1mnow\x1b[0m"}));
}

}  // namespace
}  // namespace wizard
