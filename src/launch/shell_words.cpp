/*
 * Turns text into single-quoted shell words and hands them to printf as arguments, not as the
 * format, so a % or backslash in the text prints unchanged.
 */
#include "launch/shell_words.hpp"

#include <algorithm>

namespace launch {

namespace {

// Characters that a shell word may hold without quoting.
bool isPlainWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '/' || c == ':' || c == '@' || c == '+' || c == ',' ||
         c == '=';
}

}  // namespace

std::string shellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
      // added and the quoting reopened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string shellWord(std::string_view text) {
  // all_of is true for empty text, which must still be quoted as '' or the word would vanish from
  // the command.
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), isPlainWordChar);
  return plain ? std::string(text) : shellQuote(text);
}

std::string printLine(std::string_view text) {
  return "printf '%s\\n' " + shellQuote(text) + ";";
}

std::string printLineAround(std::string_view before, std::string_view variable,
                            std::string_view after) {
  return "printf '%s%s%s\\n' " + shellQuote(before) + " \"$" + std::string(variable) + "\" " +
         shellQuote(after) + ";";
}

}  // namespace launch
