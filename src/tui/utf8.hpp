// UTF-8 decoding and encoding. Bytes, code points and display columns are
// kept apart across the program: this file turns one into the other, and an
// invalid byte always becomes U+FFFD so that no input can stop a decode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tui {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedChar {
  char32_t codePoint;
  std::size_t length;  // bytes consumed, at least 1
  bool valid;
};

// Decodes the code point that starts at `pos`. An invalid or truncated
// sequence consumes one byte and yields U+FFFD with `valid` false.
DecodedChar decodeUtf8(std::string_view bytes, std::size_t pos);

void appendUtf8(std::string& out, char32_t codePoint);

std::u32string toCodePoints(std::string_view bytes);
std::string toUtf8(std::u32string_view codePoints);

}  // namespace tui
