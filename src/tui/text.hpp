// Small text helpers that every library shares: splitting a text at a
// separator, ASCII case, and NAME=value entries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tui {

// The pieces of `text` between `separator`s, empty ones included: a text
// without the separator is one piece, the empty text one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator);

// ASCII letters lower-cased; every other byte as it is.
char lowerAscii(char c);
std::string lowerAscii(std::string_view text);
// Whether two texts are equal with ASCII letters compared without case.
bool equalAsciiFold(std::string_view a, std::string_view b);

// The value of `text` when it is nothing but 1 to `maxDigits` digits of
// `base` (10, or 16 with either case of letter); nothing otherwise.
std::optional<unsigned> parseDigits(std::string_view text, unsigned base, std::size_t maxDigits);

// The value of an environment entry "NAME=value" when NAME is `name`.
std::optional<std::string_view> entryValue(std::string_view entry, std::string_view name);

}  // namespace tui
