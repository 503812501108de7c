#include "tui/text_field.hpp"

#include <gtest/gtest.h>

#include "keys.hpp"
#include "rows.hpp"
#include "tui/display_width.hpp"

namespace tui {
namespace {

TextField keyField() {
  TextField f;
  f.setPlaceholder("sk-...");
  f.focus();
  f.setCharLimit(156);
  f.setWidth(40);
  f.setEchoMask(U'*');
  return f;
}

// One key, by name, as the decoder delivers it.
void press(TextField& f, std::string_view name) {
  f.update(testing_support::key(name));
}

std::string stars(int n) {
  return std::string(n, '*');
}
const std::string kCursorOn = "\x1b[7m", kCursorOff = "\x1b[0m";

struct MapCase {
  std::string key;
  int cursorBefore;  // in "abcdef"
  std::string value;
  int cursorAfter;
};

void PrintTo(const MapCase& row, std::ostream* os) {
  testing_support::printFields(os, "key", row.key, "cursorBefore", row.cursorBefore, "value",
                               row.value, "cursorAfter", row.cursorAfter);
}

class KeyMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(KeyMap, ActsOnValueAndCursor) {
  TextField f = keyField();
  f.setValue("abcdef");
  f.setCursor(GetParam().cursorBefore);
  press(f, GetParam().key);
  EXPECT_EQ(f.value(), GetParam().value);
  EXPECT_EQ(f.cursor(), GetParam().cursorAfter);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRowAtStartMiddleEnd, KeyMap,
    ::testing::Values(MapCase{"right", 0, "abcdef", 1}, MapCase{"ctrl+f", 3, "abcdef", 4},
                      MapCase{"right", 6, "abcdef", 6},  //
                      MapCase{"left", 0, "abcdef", 0}, MapCase{"ctrl+b", 3, "abcdef", 2},
                      MapCase{"left", 6, "abcdef", 5},
                      // to the end
                      MapCase{"alt+right", 0, "abcdef", 6}, MapCase{"alt+f", 3, "abcdef", 6},
                      MapCase{"alt+f", 6, "abcdef", 6},
                      // to 0
                      MapCase{"alt+left", 6, "abcdef", 0}, MapCase{"alt+b", 3, "abcdef", 0},
                      MapCase{"alt+b", 0, "abcdef", 0},
                      // everything before the cursor
                      MapCase{"alt+backspace", 3, "def", 0}, MapCase{"ctrl+w", 0, "abcdef", 0},
                      MapCase{"ctrl+w", 6, "", 0}, MapCase{"ctrl+u", 3, "def", 0},
                      MapCase{"ctrl+u", 6, "", 0},
                      // everything from the cursor on
                      MapCase{"alt+delete", 3, "abc", 3}, MapCase{"alt+d", 0, "", 0},
                      MapCase{"alt+d", 6, "abcdef", 6}, MapCase{"ctrl+k", 3, "abc", 3},
                      // one character before the cursor
                      MapCase{"backspace", 0, "abcdef", 0}, MapCase{"backspace", 3, "abdef", 2},
                      MapCase{"ctrl+h", 6, "abcde", 5},
                      // the character under the cursor
                      MapCase{"delete", 0, "bcdef", 0}, MapCase{"ctrl+d", 3, "abcef", 3},
                      MapCase{"delete", 6, "abcdef", 6},
                      // the ends
                      MapCase{"home", 4, "abcdef", 0}, MapCase{"ctrl+a", 4, "abcdef", 0},
                      MapCase{"end", 2, "abcdef", 6}, MapCase{"ctrl+e", 2, "abcdef", 6},
                      // nothing
                      MapCase{"ctrl+v", 3, "abcdef", 3}, MapCase{"tab", 3, "abcdef", 3},
                      MapCase{"down", 3, "abcdef", 3}, MapCase{"ctrl+n", 3, "abcdef", 3},
                      MapCase{"up", 3, "abcdef", 3}, MapCase{"ctrl+p", 3, "abcdef", 3},
                      MapCase{"ctrl+x", 3, "abcdef", 3}, MapCase{"ctrl+j", 3, "abcdef", 3},
                      MapCase{"f1", 3, "abcdef", 3}, MapCase{"alt+enter", 3, "abcdef", 3},
                      // anything else inserts its characters; Alt is ignored
                      MapCase{"XY", 0, "XYabcdef", 2}, MapCase{"q", 3, "abcqdef", 4},
                      MapCase{"alt+z", 6, "abcdefz", 7}, MapCase{"space", 3, "abc def", 4},
                      MapCase{"é中", 6, "abcdefé中", 8}));

TEST(TextField, CleaningOfInsertedCharacters) {
  EXPECT_EQ(cleanFieldInput(U"a\rb\nc\td"), U"a b c d");
  EXPECT_EQ(cleanFieldInput(U"a\x01\x1f\x7f\x85\x9f"
                            "b"),
            U"ab");
  EXPECT_EQ(cleanFieldInput(U"a\xFFFD"
                            "b"),
            U"ab");
  EXPECT_EQ(cleanFieldInput(U"\xA0\x2028"), U"\xA0\x2028");
  TextField f = keyField();
  for (const InputEvent& event : decodeInput("a\xff"
                                             "b"))  // an invalid byte arrives as U+FFFD
    f.update(std::get<Key>(event));                 // and is dropped
  EXPECT_EQ(f.value(), "ab");
}

// Text that does not fit is refused whole, and the answer says so: a key
// is never cut without a word.
// Text that spells a key's name, typed in one read, is text: it is
// inserted, and the cursor moves only past it.
TEST(TextField, TextThatSpellsAKeyNameIsInserted) {
  for (const char* text : {"left", "home", "backspace", "ctrl+u", "alt+b", "enter"}) {
    TextField f;
    f.focus();
    f.setValue("ab");
    f.setCursor(1);
    f.update(Key::characters(text));
    EXPECT_EQ(f.value(), "a" + std::string(text) + "b") << text;
    EXPECT_EQ(f.cursor(), 1 + static_cast<int>(std::string(text).size())) << text;
  }
}

TEST(TextField, TextBeyondTheLimitIsRefusedWholeNeverCut) {
  TextField f;
  f.focus();
  f.setCharLimit(160);
  f.setValue(std::string(150, 'a'));
  f.setCursor(10);
  EXPECT_EQ(f.update(Key::characters("BCDEFGHIJKLMNOPQRSTU")), TextField::Edit::TooLong);
  EXPECT_EQ(f.value(), std::string(150, 'a'));
  EXPECT_EQ(f.cursor(), 10);
  EXPECT_EQ(f.update(Key::pasted("BCDEFGHIJK")), TextField::Edit::Done);  // exactly fits
  EXPECT_EQ(f.value(), std::string(10, 'a') + "BCDEFGHIJK" + std::string(140, 'a'));
  EXPECT_EQ(f.cursor(), 20);
  EXPECT_EQ(f.update(Key::characters("b")), TextField::Edit::TooLong);
  EXPECT_EQ(f.codePoints().size(), 160u);
}

TEST(TextField, SetValueCleansAndPlacesTheCursor) {
  TextField f = keyField();
  f.setValue(std::string(5000, 'k'));  // beyond the limit, and still whole
  EXPECT_EQ(f.codePoints().size(), 5000u);
  EXPECT_EQ(f.cursor(), 5000);  // was empty with the cursor at 0: to the end

  f.setCursor(3);
  f.setValue("other value");
  EXPECT_EQ(f.cursor(), 3);  // inside the new value: stays
  f.setCursor(11);
  f.setValue("ab");
  EXPECT_EQ(f.cursor(), 2);  // beyond the new end: to the end
  f.setValue("x\ty");
  EXPECT_EQ(f.value(), "x y");
  f.reset();
  EXPECT_EQ(f.value(), "");
  EXPECT_EQ(f.cursor(), 0);
  f.setCursor(99);
  EXPECT_EQ(f.cursor(), 0);
}

TEST(TextField, EmptyFieldShowsThePlaceholder) {
  const TextField f = keyField();
  EXPECT_EQ(f.view(ColorProfile::Ansi256), "> " + kCursorOn + "s" + kCursorOff +
                                               "\x1b[38;5;240mk-...\x1b[0m" + "\x1b[38;5;240m" +
                                               std::string(35, ' ') + "\x1b[0m");
  EXPECT_EQ(f.view(ColorProfile::NoColor), "> sk-..." + std::string(35, ' '));
}

TEST(TextField, ShortValueIsMaskedAndPadded) {
  TextField f = keyField();
  press(f, "secret");
  EXPECT_EQ(f.view(ColorProfile::Ansi256),
            "> " + stars(6) + kCursorOn + " " + kCursorOff + std::string(34, ' '));
  press(f, "home");
  EXPECT_EQ(f.view(ColorProfile::Ansi256),
            "> " + kCursorOn + "*" + kCursorOff + stars(5) + std::string(35, ' '));
  EXPECT_EQ(f.view(ColorProfile::Ansi256).find("secret"), std::string::npos);
}

TEST(TextField, WindowingOfALongValue) {
  TextField f = keyField();
  for (int i = 0; i < 60; ++i)
    press(f, "x");
  EXPECT_EQ(f.view(ColorProfile::Ansi256), "> " + stars(40) + kCursorOn + " " + kCursorOff);
  EXPECT_EQ(f.windowStart(), 20);
  press(f, "home");
  EXPECT_EQ(f.view(ColorProfile::Ansi256), "> " + kCursorOn + "*" + kCursorOff + stars(40));
  EXPECT_EQ(f.windowStart(), 0);
  EXPECT_EQ(f.windowEnd(), 41);
  for (int i = 0; i < 45; ++i)
    press(f, "right");
  EXPECT_EQ(f.view(ColorProfile::Ansi256), "> " + stars(40) + kCursorOn + " " + kCursorOff);
  EXPECT_EQ(f.windowStart(), 5);
  EXPECT_EQ(f.windowEnd(), 45);
  // Moving inside the window leaves it still.
  press(f, "left");
  EXPECT_EQ(f.windowStart(), 5);
  EXPECT_EQ(f.view(ColorProfile::Ansi256), "> " + stars(39) + kCursorOn + "*" + kCursorOff + " ");
}

TEST(TextField, DeletingBeforeTheCursorKeepsTheFieldItsWidth) {
  TextField f = keyField();
  f.setValue(std::string(100, 'x'));
  press(f, "home");
  for (int i = 0; i < 45; ++i)
    press(f, "right");
  press(f, "left");
  ASSERT_EQ(f.windowStart(), 5);
  ASSERT_EQ(f.windowEnd(), 45);
  press(f, "ctrl+w");  // the window's start falls back to 0
  EXPECT_EQ(f.codePoints().size(), 56u);
  EXPECT_EQ(f.windowStart(), 0);
  EXPECT_EQ(f.windowEnd(), 41);
  EXPECT_EQ(f.view(ColorProfile::Ansi256), "> " + kCursorOn + "*" + kCursorOff + stars(40));
}

// A narrower window narrows the field: the cursor stays in the window, at
// the end, in the middle or at the start, and the row is no wider.
TEST(TextField, ANewWidthKeepsTheCursorInTheWindow) {
  for (int cursor : {60, 30, 0}) {
    TextField f = keyField();
    f.setValue(std::string(60, 'x'));
    f.setCursor(cursor);
    for (int width : {20, 34, 40, 10}) {
      f.setWidth(width);
      EXPECT_LE(f.windowStart(), f.cursor()) << cursor << " " << width;
      EXPECT_LE(f.cursor(), f.windowEnd()) << cursor << " " << width;
      EXPECT_LE(textWidth(f.view(ColorProfile::NoColor), false), 2 + width + 1)
          << cursor << " " << width;
    }
  }
}

TEST(TextField, WideAndCombiningCharactersAreMaskedByColumns) {
  TextField f = keyField();
  press(f, "a中");
  EXPECT_EQ(f.view(ColorProfile::NoColor), "> *** " + std::string(37, ' '));
  f.setCursor(1);
  EXPECT_EQ(f.view(ColorProfile::Ansi256),
            "> *" + kCursorOn + "**" + kCursorOff + std::string(38, ' '));
  TextField g = keyField();
  press(g, "e\xcc\x81");  // e with a combining accent: one column, one star
  EXPECT_EQ(g.codePoints().size(), 2u);
  EXPECT_EQ(g.view(ColorProfile::NoColor), "> * " + std::string(39, ' '));
}

TEST(TextField, UnfocusedFieldTakesNoKeys) {
  TextField f;
  f.update(Key::characters("a"));
  EXPECT_EQ(f.value(), "");
}

}  // namespace
}  // namespace tui
