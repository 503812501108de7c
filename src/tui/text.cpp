/*
 * Splits and compares text byte by byte and parses small pieces of it, without using the locale;
 * the string views returned point into the caller's text, which must outlive them.
 */
#include "tui/text.hpp"

#include <algorithm>

namespace tui {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  // A separator at the very end still yields a last empty piece: "a,b," gives "a", "b" and "".
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = lowerAscii(c);
  return out;
}

bool equalAsciiFold(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::optional<unsigned> parseDigits(std::string_view text, unsigned base, std::size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits)
    return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    const char lower = lowerAscii(c);
    // `base` marks a character that is no digit, so one test rejects both "g" and an "a" in base
    // 10.
    unsigned digit = base;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (lower >= 'a' && lower <= 'f')
      digit = static_cast<unsigned>(lower - 'a' + 10);
    if (digit >= base)
      return std::nullopt;
    // Nothing checks for overflow here; `maxDigits` has to keep the value within an unsigned.
    value = value * base + digit;
  }
  return value;
}

std::optional<std::string_view> entryValue(std::string_view entry, std::string_view name) {
  // The size test comes first because it guards the index. "NAME=" gives an empty value, not
  // nothing.
  if (entry.size() > name.size() && entry[name.size()] == '=' && entry.starts_with(name))
    return entry.substr(name.size() + 1);
  return std::nullopt;
}

}  // namespace tui
