/*
 * Converts between UTF-8 bytes and code points by shifting six payload bits per continuation byte.
 * The whole-string functions loop over the single-character ones, which hold all the validity
 * rules. A round trip is lossless for valid text only: a bad byte comes back as the three bytes of
 * U+FFFD.
 */
#include "tui/utf8.hpp"

namespace tui {

namespace {

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

DecodedChar decodeUtf8(std::string_view bytes, std::size_t pos) {
  const DecodedChar invalid{kReplacementChar, 1, false};
  // `pos` must lie below bytes.size(); it is not checked here.
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  if (lead < 0x80)
    return {lead, 1, true};

  std::size_t length;
  char32_t cp;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    // A stray continuation byte, or a lead of 0xF8 and above.
    return invalid;
  }
  if (pos + length > bytes.size())
    return invalid;
  // E2 82 AC: cp goes from 0x2 to 0x82 to 0x20AC, above the minimum 0x800. E2 82 41 fails at 41,
  // so the caller resumes at 82 and the "A" survives.
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[pos + i]);
    if (!isContinuation(byte))
      return invalid;
    cp = (cp << 6) | (byte & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return invalid;
  return {cp, length, true};
}

void appendUtf8(std::string& out, char32_t cp) {
  // Replaced first, so the output is always valid UTF-8.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    cp = kReplacementChar;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u32string toCodePoints(std::string_view bytes) {
  std::u32string out;
  // Enough for any input, as each code point consumes at least one byte.
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const DecodedChar c = decodeUtf8(bytes, pos);
    out += c.codePoint;
    pos += c.length;
  }
  return out;
}

std::string toUtf8(std::u32string_view codePoints) {
  std::string out;
  // Exact for ASCII only; other text grows the string.
  out.reserve(codePoints.size());
  for (char32_t cp : codePoints)
    appendUtf8(out, cp);
  return out;
}

}  // namespace tui
