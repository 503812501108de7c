#include "tui/text_field.hpp"

#include <gtest/gtest.h>

#include "tui/display_width.hpp"
#include "tui/key_decoder.hpp"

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

void feed(TextField& f, std::string_view bytes) {
  for (const InputEvent& event : decodeInput(bytes)) {
    if (const Key* key = std::get_if<Key>(&event))
      f.update(*key);
  }
}

std::string stars(int n) {
  return std::string(n, '*');
}
const std::string kCursorOn = "\x1b[7m", kCursorOff = "\x1b[0m";

struct MapCase {
  std::string keyBytes;
  int cursorBefore;  // in "abcdef"
  std::string value;
  int cursorAfter;
};

class KeyMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(KeyMap, ActsOnValueAndCursor) {
  TextField f = keyField();
  f.setValue("abcdef");
  f.setCursor(GetParam().cursorBefore);
  feed(f, GetParam().keyBytes);
  EXPECT_EQ(f.value(), GetParam().value);
  EXPECT_EQ(f.cursor(), GetParam().cursorAfter);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRowAtStartMiddleEnd, KeyMap,
    ::testing::Values(
        // right, ctrl+f
        MapCase{"\x1b[C", 0, "abcdef", 1}, MapCase{"\x06", 3, "abcdef", 4},
        MapCase{"\x1b[C", 6, "abcdef", 6},
        // left, ctrl+b
        MapCase{"\x1b[D", 0, "abcdef", 0}, MapCase{"\x02", 3, "abcdef", 2},
        MapCase{"\x1b[D", 6, "abcdef", 5},
        // alt+right, alt+f: to the end
        MapCase{"\x1b[1;3C", 0, "abcdef", 6},
        MapCase{"\x1b"
                "f",
                3, "abcdef", 6},
        MapCase{"\x1b"
                "f",
                6, "abcdef", 6},
        // alt+left, alt+b: to 0
        MapCase{"\x1b[1;3D", 6, "abcdef", 0},
        MapCase{"\x1b"
                "b",
                3, "abcdef", 0},
        MapCase{"\x1b"
                "b",
                0, "abcdef", 0},
        // alt+backspace, ctrl+w, ctrl+u: everything before the cursor
        MapCase{"\x1b\x7f", 3, "def", 0}, MapCase{"\x17", 0, "abcdef", 0},
        MapCase{"\x17", 6, "", 0}, MapCase{"\x15", 3, "def", 0}, MapCase{"\x15", 6, "", 0},
        // alt+delete, alt+d, ctrl+k: everything from the cursor on
        MapCase{"\x1b[3;3~", 3, "abc", 3},
        MapCase{"\x1b"
                "d",
                0, "", 0},
        MapCase{"\x1b"
                "d",
                6, "abcdef", 6},
        MapCase{"\x0b", 3, "abc", 3},
        // backspace, ctrl+h
        MapCase{"\x7f", 0, "abcdef", 0}, MapCase{"\x7f", 3, "abdef", 2},
        MapCase{"\x08", 6, "abcde", 5},
        // delete, ctrl+d
        MapCase{"\x1b[3~", 0, "bcdef", 0}, MapCase{"\x04", 3, "abcef", 3},
        MapCase{"\x1b[3~", 6, "abcdef", 6},
        // home, ctrl+a, end, ctrl+e
        MapCase{"\x1b[H", 4, "abcdef", 0}, MapCase{"\x01", 4, "abcdef", 0},
        MapCase{"\x1b[F", 2, "abcdef", 6}, MapCase{"\x05", 2, "abcdef", 6},
        // nothing: ctrl+v, tab, down, ctrl+n, up, ctrl+p, ctrl+x, ctrl+j, f1, alt+enter
        MapCase{"\x16", 3, "abcdef", 3}, MapCase{"\t", 3, "abcdef", 3},
        MapCase{"\x1b[B", 3, "abcdef", 3}, MapCase{"\x0e", 3, "abcdef", 3},
        MapCase{"\x1b[A", 3, "abcdef", 3}, MapCase{"\x10", 3, "abcdef", 3},
        MapCase{"\x18", 3, "abcdef", 3}, MapCase{"\n", 3, "abcdef", 3},
        MapCase{"\x1bOP", 3, "abcdef", 3}, MapCase{"\x1b\r", 3, "abcdef", 3},
        // anything else inserts its characters; Alt is ignored
        MapCase{"XY", 0, "XYabcdef", 2}, MapCase{"q", 3, "abcqdef", 4},
        MapCase{"\x1bz", 6, "abcdefz", 7}, MapCase{" ", 3, "abc def", 4},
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
  feed(f,
       "a\xff"
       "b");  // an invalid byte arrives as U+FFFD and is dropped
  EXPECT_EQ(f.value(), "ab");
}

TEST(TextField, LimitWithTypingAndPaste) {
  TextField f = keyField();
  f.setValue(std::string(156, 'a'));
  feed(f, "b");
  EXPECT_EQ(f.value(), std::string(156, 'a'));
  EXPECT_EQ(f.cursor(), 156);

  f.setValue(std::string(150, 'a'));
  f.setCursor(10);
  feed(f, "BCDEFGHIJKLMNOPQRSTU");  // 20 characters, 6 fit
  EXPECT_EQ(f.value(), std::string(10, 'a') + "BCDEFG" + std::string(140, 'a'));
  EXPECT_EQ(f.cursor(), 16);
}

TEST(TextField, SetValueCleansCutsAndPlacesTheCursor) {
  TextField f = keyField();
  f.setValue(std::string(160, 'k'));
  EXPECT_EQ(f.codePoints().size(), 156u);
  EXPECT_EQ(f.cursor(), 156);  // was empty with the cursor at 0: to the end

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
  feed(f, "secret");
  EXPECT_EQ(f.view(ColorProfile::Ansi256),
            "> " + stars(6) + kCursorOn + " " + kCursorOff + std::string(34, ' '));
  feed(f, "\x1b[H");
  EXPECT_EQ(f.view(ColorProfile::Ansi256),
            "> " + kCursorOn + "*" + kCursorOff + stars(5) + std::string(35, ' '));
  EXPECT_EQ(f.view(ColorProfile::Ansi256).find("secret"), std::string::npos);
}

TEST(TextField, WindowingOfALongValue) {
  setEastAsianWidths(false);
  TextField f = keyField();
  for (int i = 0; i < 60; ++i)
    feed(f, "x");
  EXPECT_EQ(f.view(ColorProfile::Ansi256), "> " + stars(40) + kCursorOn + " " + kCursorOff);
  EXPECT_EQ(f.windowStart(), 20);
  feed(f, "\x1b[H");
  EXPECT_EQ(f.view(ColorProfile::Ansi256), "> " + kCursorOn + "*" + kCursorOff + stars(40));
  EXPECT_EQ(f.windowStart(), 0);
  EXPECT_EQ(f.windowEnd(), 41);
  for (int i = 0; i < 45; ++i)
    feed(f, "\x1b[C");
  EXPECT_EQ(f.view(ColorProfile::Ansi256), "> " + stars(40) + kCursorOn + " " + kCursorOff);
  EXPECT_EQ(f.windowStart(), 5);
  EXPECT_EQ(f.windowEnd(), 45);
  // Moving inside the window leaves it still.
  feed(f, "\x1b[D");
  EXPECT_EQ(f.windowStart(), 5);
  EXPECT_EQ(f.view(ColorProfile::Ansi256), "> " + stars(39) + kCursorOn + "*" + kCursorOff + " ");
}

TEST(TextField, DeletingBeforeTheCursorKeepsTheFieldItsWidth) {
  setEastAsianWidths(false);
  TextField f = keyField();
  f.setValue(std::string(100, 'x'));
  feed(f, "\x1b[H");
  for (int i = 0; i < 45; ++i)
    feed(f, "\x1b[C");
  feed(f, "\x1b[D");
  ASSERT_EQ(f.windowStart(), 5);
  ASSERT_EQ(f.windowEnd(), 45);
  feed(f, "\x17");  // ctrl+w: the window's start falls back to 0
  EXPECT_EQ(f.codePoints().size(), 56u);
  EXPECT_EQ(f.windowStart(), 0);
  EXPECT_EQ(f.windowEnd(), 41);
  EXPECT_EQ(f.view(ColorProfile::Ansi256), "> " + kCursorOn + "*" + kCursorOff + stars(40));
}

TEST(TextField, WideAndCombiningCharactersAreMaskedByColumns) {
  setEastAsianWidths(false);
  TextField f = keyField();
  feed(f, "a中");
  EXPECT_EQ(f.view(ColorProfile::NoColor), "> *** " + std::string(37, ' '));
  f.setCursor(1);
  EXPECT_EQ(f.view(ColorProfile::Ansi256),
            "> *" + kCursorOn + "**" + kCursorOff + std::string(38, ' '));
  TextField g = keyField();
  feed(g, "e\xcc\x81");  // e with a combining accent: one column, one star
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
