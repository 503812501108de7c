/*
 * Decides from TERM and the locale whether the screens must be plain ASCII, and rewrites text to
 * match. The two steps share no state, so the rewrite does not check whether it is needed. It
 * keeps each character's column count, measured with ambiguous characters as narrow, so a layout
 * computed that way still lines up.
 */
#include "tui/glyphs.hpp"

#include "tui/display_width.hpp"
#include "tui/text.hpp"
#include "tui/utf8.hpp"

namespace tui {

namespace {

// The stand-in for a character the screens draw; 0 for one they do not.
char standIn(char32_t cp) {
  switch (cp) {
    case U'●':
    case U'•':
      return '*';
    case U'◇':
      return 'o';
    case U'►':
    case U'→':
      return '>';
    case U'←':
      return '<';
    case U'↑':
      return '^';
    case U'↓':
      return 'v';
    case U'┌':
    case U'┐':
    case U'└':
    case U'┘':
    case U'╭':
    case U'╮':
    case U'╰':
    case U'╯':
      return '+';
    case U'│':
      return '|';
    case U'─':
    case U'–':
      return '-';
    case U'⚠':
      return '!';
    case U'\uFE0F':  // the emoji form of the sign before it: a column of its own
      return ' ';
    case U'█':
      return '#';
    case U'▀':
      return '"';
    case U'▄':
      return '_';
    case U'…':
      return '.';
    default:
      return 0;
  }
}

}  // namespace

bool wantsAsciiGlyphs(const Environment& env) {
  const std::string_view term = env.value("TERM");
  // TERM is tested before the locale, so a Linux console under a UTF-8 locale still gets ASCII.
  if (term == "linux" || term.starts_with("vt"))
    return true;
  const std::string_view locale = env.characterLocale();
  if (locale.empty())
    return false;
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos)
    return true;  // C, POSIX, or a language's own default set
  std::string charset = lowerAscii(locale.substr(dot + 1));
  // A modifier after the character set is cut off: de_DE.ISO-8859-15@euro leaves iso-8859-15.
  charset = charset.substr(0, charset.find('@'));
  return charset != "utf-8" && charset != "utf8";
}

std::string asciiGlyphs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      out += text[pos++];
      continue;
    }
    const DecodedChar c = decodeUtf8(text, pos);
    pos += c.length;
    if (const char ascii = standIn(c.codePoint); ascii != 0) {
      out += ascii;
    } else {
      out.append(static_cast<std::size_t>(codePointWidth(c.codePoint, false)), '?');
    }
  }
  return out;
}

}  // namespace tui
