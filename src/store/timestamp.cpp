/*
 * Converts between a moment with its UTC offset and RFC 3339 text. Formatting adds the offset and
 * prints the result's UTC fields; parsing reads the wall-clock fields as if they were UTC and then
 * subtracts the offset. The two must stay each other's inverse, or a stored time would read back
 * as another instant.
 */
#include "store/timestamp.hpp"

#include <ctime>

#include "tui/text.hpp"

namespace store {

namespace {

// Text too short for `count` characters at `pos` is refused before the cut, and `value` is left
// untouched on failure.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  if (pos + count > text.size())
    return false;
  const auto parsed = tui::parseDigits(text.substr(pos, count), 10, count);
  if (!parsed)
    return false;
  value = static_cast<int>(*parsed);
  return true;
}

void appendTwoDigits(std::string& out, long value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

LocalTime currentLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {static_cast<std::int64_t>(now), static_cast<int>(local.tm_gmtoff)};
}

std::string formatRfc3339(LocalTime time) {
  // RFC 3339 offsets are whole minutes; a zone whose offset has seconds
  // (TZ=FOO+00:00:45) is written in UTC, so that the text reads back to
  // the same instant.
  if (time.utcOffsetSeconds % 60 != 0)
    time.utcOffsetSeconds = 0;
  // The wall-clock fields of the local time are the UTC fields of the
  // moment shifted by the offset.
  const std::time_t shifted = static_cast<std::time_t>(time.unixSeconds + time.utcOffsetSeconds);
  std::tm fields{};
  gmtime_r(&shifted, &fields);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &fields);
  std::string out = stamp;
  long offset = time.utcOffsetSeconds;
  if (offset == 0)
    return out + "Z";
  out += offset < 0 ? '-' : '+';
  // The sign is already written. Kept negative, the remainders would give characters below '0';
  // -12600 becomes 12600, then 03 and 30, hence -03:30.
  offset = offset < 0 ? -offset : offset;
  appendTwoDigits(out, offset / 3600);
  out += ':';
  appendTwoDigits(out, offset % 3600 / 60);
  return out;
}

std::optional<std::int64_t> parseRfc3339(std::string_view t) {
  int year, month, day, hour, minute, second;
  // The size test must come before the direct indexing: 19 characters of date and time, and at
  // least one for the zone.
  if (!digits(t, 0, 4, year) || t.size() < 20 || t[4] != '-' || !digits(t, 5, 2, month) ||
      t[7] != '-' || !digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't') ||
      !digits(t, 11, 2, hour) || t[13] != ':' || !digits(t, 14, 2, minute) || t[16] != ':' ||
      !digits(t, 17, 2, second)) {
    return std::nullopt;
  }
  // Second 60 admits a leap second, which timegm carries into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  std::size_t pos = 19;
  if (pos < t.size() && t[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9')
      ++pos;
    if (pos == start)
      return std::nullopt;
  }
  int offset = 0;
  if (pos < t.size() && (t[pos] == 'Z' || t[pos] == 'z')) {
    ++pos;
  } else if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
    int oh, om;
    if (!digits(t, pos + 1, 2, oh) || pos + 3 >= t.size() || t[pos + 3] != ':' ||
        !digits(t, pos + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = (oh * 3600 + om * 60) * (t[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  // Text left over after the zone makes the whole time invalid.
  if (pos != t.size())
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm ignores the process's own time zone. 03:04:05+01:00 is first taken as 03:04:05 UTC;
  // subtracting 3600 gives 02:04:05 UTC.
  return static_cast<std::int64_t>(timegm(&tm)) - offset;
}

}  // namespace store
