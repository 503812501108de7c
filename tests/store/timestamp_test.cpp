#include "store/timestamp.hpp"

#include <gtest/gtest.h>

#include "rows.hpp"

namespace store {
namespace {

TEST(ParseRfc3339, Forms) {
  EXPECT_EQ(parseRfc3339("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(parseRfc3339("2025-01-02T03:04:05+01:00"), parseRfc3339("2025-01-02T02:04:05Z"));
  EXPECT_EQ(parseRfc3339("2025-01-02T03:04:05-02:30"), parseRfc3339("2025-01-02T05:34:05Z"));
  EXPECT_EQ(parseRfc3339("2025-01-02T03:04:05.123Z"), parseRfc3339("2025-01-02T03:04:05Z"));
  for (const char* bad :
       {"", "2025-01-02", "2025-01-02 03:04:05Z", "2025-13-02T03:04:05Z", "2025-01-02T03:04:05",
        "2025-01-02T03:04:05+0100", "x025-01-02T03:04:05Z", "2025-01-02T03:04:05Zjunk"}) {
    EXPECT_FALSE(parseRfc3339(bad).has_value()) << bad;
  }
}

struct FormatCase {
  LocalTime time;
  std::string text;
};

void PrintTo(const FormatCase& row, std::ostream* os) {
  testing_support::printFields(os, "text", row.text);
}

class Format : public ::testing::TestWithParam<FormatCase> {};

// Formatting and parsing agree: the text names the same moment.
TEST_P(Format, WholeSecondsWithTheOffset) {
  EXPECT_EQ(formatRfc3339(GetParam().time), GetParam().text);
  EXPECT_EQ(parseRfc3339(GetParam().text), GetParam().time.unixSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Format,
    ::testing::Values(FormatCase{{0, 0}, "1970-01-01T00:00:00Z"},
                      FormatCase{{1735783445, 3600}, "2025-01-02T03:04:05+01:00"},
                      FormatCase{{1735783445, -9000}, "2025-01-01T23:34:05-02:30"},
                      FormatCase{{1735783445, 5 * 3600 + 45 * 60}, "2025-01-02T07:49:05+05:45"},
                      // the offset moves the wall clock across a year's end
                      FormatCase{{1735689600, -3600}, "2024-12-31T23:00:00-01:00"},
                      // an offset with seconds (TZ=FOO+00:00:45) has no RFC 3339
                      // form: the same instant in UTC
                      FormatCase{{1735783445, -45}, "2025-01-02T02:04:05Z"},
                      FormatCase{{1735783445, 3600 + 30}, "2025-01-02T02:04:05Z"}));

// The local time as the wizard records it reads back to the same instant
// in a time zone whose offset has seconds.
TEST(Format, AZoneWithSecondsReadsBackToTheSameInstant) {
  const char* saved = getenv("TZ");
  const std::string before = saved ? saved : "";
  setenv("TZ", "FOO+00:00:45", 1);
  tzset();
  const LocalTime now = currentLocalTime();
  EXPECT_EQ(now.utcOffsetSeconds, -45);
  EXPECT_EQ(parseRfc3339(formatRfc3339(now)), now.unixSeconds);
  if (saved) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace store
