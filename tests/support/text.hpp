// Text helpers for tests: rows of a screen, repeated pieces, and a text
// with its escape sequences taken out.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The rows between line feeds; n line feeds give n + 1 rows.
inline std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos)
      return out;
    start = end + 1;
  }
}

inline std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += piece;
  return out;
}

// The text without its escape sequences (ESC up to the next ASCII letter).
inline std::string stripEscapes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b') {
      while (i < text.size() && !std::isalpha(static_cast<unsigned char>(text[i])))
        ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Whether `all` holds every entry of `some`, in the same order (other
// entries may stand between them).
inline bool containsInOrder(const std::vector<std::string>& all,
                            const std::vector<std::string>& some) {
  std::size_t next = 0;
  for (const std::string& entry : all) {
    if (next < some.size() && entry == some[next])
      ++next;
  }
  return next == some.size();
}

}  // namespace testing_support
