// The ASCII stand-ins for terminals that cannot draw the screens' glyphs,
// and when they are used.
#include "tui/glyphs.hpp"

#include <gtest/gtest.h>

#include "tui/display_width.hpp"

namespace tui {
namespace {

TEST(Glyphs, StandInsKeepEveryRowsWidth) {
  // The warning sign takes two columns, so it becomes "!" and a space, ahead of the two spaces
  // already there. Two ideographs of two columns each give four question marks, and a combining
  // accent, having no column, disappears.
  const struct {
    std::string_view text;
    std::string_view ascii;
  } cases[] = {
      {"●  OpenRouter", "*  OpenRouter"},
      {"◇  Anthropic", "o  Anthropic"},
      {"► Stop Current Agent", "> Stop Current Agent"},
      {"┌   Step 1: Choose Provider", "+   Step 1: Choose Provider"},
      {"│   desc", "|   desc"},
      {"└  ↑/↓ navigate • enter select • esc quit", "+  ^/v navigate * enter select * esc quit"},
      {"tab/←/→ choose agent", "tab/</> choose agent"},
      {"╭──╮", "+--+"},
      {"╰──╯", "+--+"},
      {"⚠️  WARNING", "!   WARNING"},
      {"Tarnwick Dock – Always-on", "Tarnwick Dock - Always-on"},
      {"█▀▄ ", "#\"_ "},
      // Styles pass unchanged; anything else is "?" for each column.
      {"\x1b[1;38;5;43m●  x\x1b[0m", "\x1b[1;38;5;43m*  x\x1b[0m"},
      {"漢字", "????"},
      {"e\u0301", "e"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string out = asciiGlyphs(c.text);
    EXPECT_EQ(out, c.ascii) << c.text;
    // Compares columns, not bytes: a three-byte glyph may shrink to one byte.
    EXPECT_EQ(textWidth(out, false), textWidth(c.text, false)) << c.text;
    for (char ch : out)
      EXPECT_LT(static_cast<unsigned char>(ch), 0x80u) << c.text;
  }
}

TEST(Glyphs, AsciiWhereTheTerminalOrTheLocaleCannotDrawThem) {
  // Either cause is enough: TERM=linux gives ASCII even with a UTF-8 locale, and LANG=C does so
  // even on xterm. A locale that names no character set, such as "en_US", counts as unable, and an
  // empty LC_ALL leaves the decision to LC_CTYPE.
  const struct {
    std::vector<std::string> env;
    bool ascii;
  } cases[] = {
      {{}, false},  // no locale set at all: the glyphs
      {{"TERM=xterm-256color"}, false},
      {{"TERM=xterm-256color", "LANG=en_US.UTF-8"}, false},
      {{"TERM=xterm-256color", "LANG=C.UTF-8"}, false},
      {{"TERM=xterm-256color", "LANG=de_DE.utf8@euro"}, false},
      {{"TERM=linux", "LANG=en_US.UTF-8"}, true},
      {{"TERM=vt100"}, true},
      {{"TERM=vt220", "LANG=C.UTF-8"}, true},
      {{"TERM=xterm", "LANG=C"}, true},
      {{"LANG=POSIX"}, true},
      {{"LANG=en_US.ISO-8859-1"}, true},
      {{"LANG=en_US"}, true},
      // LC_ALL, else LC_CTYPE, else LANG: the first one set decides.
      {{"LC_ALL=C", "LANG=en_US.UTF-8"}, true},
      {{"LC_CTYPE=en_US.UTF-8", "LANG=C"}, false},
      {{"LC_ALL=", "LC_CTYPE=C", "LANG=en_US.UTF-8"}, true},
  };
  for (const auto& c : cases) {
    // Joins the entries so that a failure names its environment; the row without entries shows as
    // empty text.
    std::string shown;
    for (const std::string& e : c.env)
      shown += e + " ";
    EXPECT_EQ(wantsAsciiGlyphs(Environment(c.env)), c.ascii) << shown;
  }
}

}  // namespace
}  // namespace tui
