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

// What screen rows say, their gutters, box borders and line breaks gone: a
// text that a narrow window wrapped onto several rows reads whole here.
inline std::string wordsOf(const std::vector<std::string>& rows) {
  constexpr std::string_view kBorder = "│";
  std::string words;
  for (std::string row : rows) {
    if (row.rfind("╭", 0) == 0 || row.rfind("╰", 0) == 0)
      continue;
    for (std::string_view lead : {"│", "└", "◇", "●", "┌", "►", "⚠️"}) {
      if (row.rfind(lead, 0) == 0)
        row.erase(0, lead.size());
      row.erase(0, row.find_first_not_of(' '));
    }
    if (row.size() >= kBorder.size() && row.substr(row.size() - kBorder.size()) == kBorder)
      row.erase(row.size() - kBorder.size());
    row.erase(row.find_last_not_of(' ') + 1);
    if (!row.empty())
      words += (words.empty() ? "" : " ") + row;
  }
  return words;
}

}  // namespace testing_support
