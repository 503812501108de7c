#include "tui/text.hpp"

#include <gtest/gtest.h>

namespace tui {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(Text, SplitKeepsEmptyPieces) {
  EXPECT_EQ(split("", ':'), Pieces{""});
  EXPECT_EQ(split("a", ':'), Pieces{"a"});
  EXPECT_EQ(split("a::b:", ':'), (Pieces{"a", "", "b", ""}));
  EXPECT_EQ(split(std::string_view("A=1\0B=2", 7), '\0'), (Pieces{"A=1", "B=2"}));
}

TEST(Text, EntryValueNamesTheWholeName) {
  EXPECT_EQ(entryValue("HOME=/root", "HOME"), "/root");
  EXPECT_EQ(entryValue("HOME=", "HOME"), "");
  EXPECT_EQ(entryValue("HOMEDIR=/x", "HOME"), std::nullopt);
  EXPECT_EQ(entryValue("HOME", "HOME"), std::nullopt);
  EXPECT_EQ(entryValue("X=HOME=1", "HOME"), std::nullopt);
}

TEST(Text, DigitsOfABase) {
  EXPECT_EQ(parseDigits("0042", 10, 4), 42u);
  EXPECT_EQ(parseDigits("fF", 16, 2), 255u);
  EXPECT_EQ(parseDigits("1a", 10, 4), std::nullopt);  // a letter is no decimal digit
  EXPECT_EQ(parseDigits("12345", 10, 4), std::nullopt);
  for (const char* text : {"", "-1", "+1", " 1", "1 "})
    EXPECT_EQ(parseDigits(text, 10, 4), std::nullopt) << text;
}

TEST(Text, LowerAsciiLeavesOtherBytes) {
  EXPECT_EQ(lowerAscii("TrueColor-ÄÖ@[Z]"), "truecolor-ÄÖ@[z]");
}

}  // namespace
}  // namespace tui
