/*
 * Checks how many terminal columns characters and whole strings take, and when East Asian widths
 * are chosen. The flag passed to codePointWidth and textWidth selects between two width rules, and
 * wantsEastAsianWidths derives such a choice from the environment. Code points and environments
 * are tested through tables, strings through direct calls.
 */
#include "tui/display_width.hpp"

#include <gtest/gtest.h>

#include "rows.hpp"

namespace tui {
namespace {

// A code point with its expected columns when the East Asian flag is false (narrow) and when it is
// true (eastAsian).
struct WidthCase {
  char32_t cp;
  int narrow;
  int eastAsian;
};

void PrintTo(const WidthCase& row, std::ostream* os) {
  testing_support::printFields(os, "cp", row.cp, "narrow", row.narrow, "eastAsian", row.eastAsian);
}

class CodePointWidths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(CodePointWidths, FollowTheWidthRules) {
  EXPECT_EQ(codePointWidth(GetParam().cp, false), GetParam().narrow)
      << std::hex << static_cast<unsigned>(GetParam().cp);
  EXPECT_EQ(codePointWidth(GetParam().cp, true), GetParam().eastAsian)
      << std::hex << static_cast<unsigned>(GetParam().cp);
}

// Controls and the soft hyphen (0xAD) take no column under either rule. Ideographs and fullwidth
// forms take two under both, while the box, block and symbol rows grow from one to two only under
// the East Asian rule.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePointWidths,
    ::testing::Values(WidthCase{'a', 1, 1}, WidthCase{0x07, 0, 0}, WidthCase{0x1B, 0, 0},
                      WidthCase{0x7F, 0, 0}, WidthCase{0x85, 0, 0}, WidthCase{0xAD, 0, 0},
                      WidthCase{0xE9, 1, 1},      // é: below U+0300, one column always
                      WidthCase{0x0301, 0, 0},    // combining acute accent
                      WidthCase{0x200B, 0, 0},    // zero width space
                      WidthCase{0x200D, 0, 0},    // zero width joiner
                      WidthCase{0xFEFF, 0, 0},    // byte order mark
                      WidthCase{0x4E2D, 2, 2},    // 中
                      WidthCase{0xFF21, 2, 2},    // fullwidth A
                      WidthCase{0x2500, 1, 2},    // ─ box drawing
                      WidthCase{0x2588, 1, 2},    // █ full block
                      WidthCase{0x2580, 1, 2},    // ▀
                      WidthCase{0x25CF, 1, 2},    // ●
                      WidthCase{0x25C7, 1, 2},    // ◇
                      WidthCase{0x2022, 1, 2},    // •
                      WidthCase{0x2191, 1, 2},    // ↑
                      WidthCase{0x2013, 1, 2},    // –
                      WidthCase{0x26A0, 1, 2},    // ⚠
                      WidthCase{0xFE0F, 1, 2},    // emoji variation selector
                      WidthCase{0x25BA, 1, 1},    // ► stays narrow
                      WidthCase{0x256D, 1, 2}));  // ╭

TEST(TextWidth, SkipsEscapeSequencesAndCountsColumns) {
  EXPECT_EQ(textWidth("", false), 0);
  EXPECT_EQ(textWidth("\x1b[1;38;5;205mabc\x1b[0m", false), 3);
  // The sign and its variation selector count one each, then two spaces and seven letters: 1 + 1 +
  // 2 + 7 = 11.
  EXPECT_EQ(textWidth("⚠️  WARNING", false), 11);
  EXPECT_EQ(textWidth("中文", false), 4);
  // The two bytes are the combining acute accent, which adds no column to the e.
  EXPECT_EQ(textWidth("e\xcc\x81", false), 1);
  EXPECT_EQ(textWidth("a\xff", false), 2);  // an invalid byte counts as U+FFFD
}

// Environment entries and whether East Asian widths must be chosen for them.
struct LocaleCase {
  std::vector<std::string> env;
  bool expected;
};

void PrintTo(const LocaleCase& row, std::ostream* os) {
  testing_support::printFields(os, "env", row.env, "expected", row.expected);
}

class EastAsianChoice : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(EastAsianChoice, FollowsSettingThenLocale) {
  EXPECT_EQ(wantsEastAsianWidths(Environment(GetParam().env)), GetParam().expected);
}

// The explicit setting wins in both directions: 0 turns the widths off even under a Japanese
// locale. Otherwise LC_ALL and LC_CTYPE go before LANG, and an empty LC_ALL is passed over. The
// language alone is not enough: "ja_JP" without a character set gives false.
INSTANTIATE_TEST_SUITE_P(
    Table, EastAsianChoice,
    ::testing::Values(LocaleCase{{}, false}, LocaleCase{{"TARNWICK_EAST_ASIAN_WIDTH=1"}, true},
                      LocaleCase{{"TARNWICK_EAST_ASIAN_WIDTH=0", "LANG=ja_JP.UTF-8"}, false},
                      LocaleCase{{"LANG=ja_JP.UTF-8"}, true},
                      LocaleCase{{"LANG=zh_CN.GB18030"}, true},
                      LocaleCase{{"LANG=ko_KR.eucKR"}, true}, LocaleCase{{"LANG=ja_JP"}, false},
                      LocaleCase{{"LANG=en_US.UTF-8"}, false}, LocaleCase{{"LANG=C.UTF-8"}, false},
                      LocaleCase{{"LC_ALL=en_US.UTF-8", "LANG=ja_JP.UTF-8"}, false},
                      LocaleCase{{"LC_CTYPE=zh_TW.Big5", "LANG=C"}, true},
                      LocaleCase{{"LC_ALL=", "LANG=ja_JP.UTF-8"}, true}));

}  // namespace
}  // namespace tui
