// Start times as state.json records them: RFC 3339 to the whole second with
// the local UTC offset (2025-01-02T03:04:05+01:00, or Z for UTC). Formatting
// and parsing live together; reading the clock is the one impure function.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// A moment and the local offset from UTC in force at it.
struct LocalTime {
  std::int64_t unixSeconds = 0;
  int utcOffsetSeconds = 0;
  bool operator==(const LocalTime&) const = default;
};

// Now, with the offset of the local time zone.
LocalTime currentLocalTime();

// 2025-01-02T03:04:05+01:00; Z in place of the offset when it is zero,
// and the time in UTC when the offset is not whole minutes.
std::string formatRfc3339(LocalTime time);

// Seconds since the epoch of an RFC 3339 time; fractions of a second are
// accepted and dropped. Nothing for any other text.
std::optional<std::int64_t> parseRfc3339(std::string_view text);

}  // namespace store
