#include "tui/display_width.hpp"

#include <utf8proc.h>

#include <algorithm>

#include "tui/east_asian_ambiguous.hpp"
#include "tui/text.hpp"
#include "tui/utf8.hpp"

namespace tui {

namespace {

// Whether a locale name such as ja_JP.eucJP or zh_CN.UTF-8 is a Chinese,
// Japanese or Korean one with a character set of more than one byte.
bool isCjkMultiByteLocale(std::string_view locale) {
  if (locale == "C" || locale == "POSIX" || locale.starts_with("C.") || locale.starts_with("C-")) {
    return false;
  }
  const std::string name = lowerAscii(locale);
  if (!(name.starts_with("ja") || name.starts_with("ko") || name.starts_with("zh")))
    return false;
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos)
    return false;
  std::string charset = name.substr(dot + 1);
  charset = charset.substr(0, charset.find('@'));
  static constexpr std::string_view kMultiByte[] = {
      "utf-8", "utf8",    "jis",   "eucjp", "euc-jp", "euckr", "euc-kr", "euccn",  "euc-cn", "sjis",
      "cp932", "cp51932", "cp936", "cp949", "cp950",  "big5",  "gbk",    "gb2312", "gb18030"};
  return std::find(std::begin(kMultiByte), std::end(kMultiByte), charset) != std::end(kMultiByte);
}

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAmbiguous(char32_t cp) {
  // The warning sign is neutral in the Unicode data, but terminals that draw
  // ambiguous characters wide draw it wide as well.
  if (cp == 0x26A0)
    return true;
  const CodeRange* end = kEastAsianAmbiguous + kEastAsianAmbiguousCount;
  const CodeRange* it = std::upper_bound(
      kEastAsianAmbiguous, end, cp, [](char32_t c, const CodeRange& r) { return c < r.first; });
  return it != kEastAsianAmbiguous && cp <= (it - 1)->last;
}

}  // namespace

bool wantsEastAsianWidths(const Environment& env) {
  if (auto setting = env.get(kEastAsianWidthVariable))
    return *setting == "1";
  const std::string_view locale = env.characterLocale();
  return !locale.empty() && isCjkMultiByteLocale(locale);
}

int codePointWidth(char32_t cp, bool eastAsian) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD)
    return 0;
  if (cp < 0x300)
    return 1;
  if (cp > 0x10FFFF)
    return 1;
  // Variation selectors are marks, but terminals give them a cell of their
  // own: the warning sign with its emoji selector takes two columns.
  const bool selector = cp >= 0xFE00 && cp <= 0xFE0F;
  if (!selector) {
    const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    if (category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_ME ||
        category == UTF8PROC_CATEGORY_CF) {
      return 0;
    }
    if (utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)) == 2)
      return 2;
  }
  if (eastAsian && isAmbiguous(cp))
    return 2;
  return 1;
}

std::size_t escapeEnd(std::string_view text, std::size_t pos) {
  ++pos;
  while (pos < text.size() && !isAsciiLetter(text[pos]))
    ++pos;
  return pos < text.size() ? pos + 1 : pos;
}

int textWidth(std::string_view text, bool eastAsian) {
  int width = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] == '\x1b') {
      pos = escapeEnd(text, pos);
      continue;
    }
    const DecodedChar c = decodeUtf8(text, pos);
    width += codePointWidth(c.codePoint, eastAsian);
    pos += c.length;
  }
  return width;
}

}  // namespace tui
