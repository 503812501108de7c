/*
 * Turns a text and a Style into a block of terminal output. Style::render() replaces tabs, wraps
 * to the inner width, colours each line on its own, evens out the line widths, then adds the
 * border and the margins. The order matters because later steps measure what earlier ones
 * produced. wrapText() joins two passes, one breaking between words and one cutting what is still
 * too wide. Widths are counted in terminal columns, not bytes.
 */
#include "tui/style.hpp"

#include <algorithm>
#include <vector>

#include "tui/display_width.hpp"
#include "tui/text.hpp"
#include "tui/utf8.hpp"

namespace tui {

namespace {

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      out += '\n';
    out += lines[i];
  }
  return out;
}

bool isWrapSpace(char32_t c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// Greedy word wrapping: spaces before a word that moves to a new line are
// dropped, existing line breaks stay, and a hyphen ends the word before it.
std::string wordWrap(std::string_view text, int limit, bool eastAsian) {
  std::string out, word, space;
  int lineWidth = 0, wordWidth = 0, spaceWidth = 0;
  // Spaces are held back in `space` until a word or a hyphen follows, so those at the end of a
  // line or of the text never reach `out`.
  auto addSpace = [&] {
    out += space;
    lineWidth += spaceWidth;
    space.clear();
    spaceWidth = 0;
  };
  auto addWord = [&] {
    if (word.empty())
      return;
    addSpace();
    out += word;
    lineWidth += wordWidth;
    word.clear();
    wordWidth = 0;
  };
  auto newLine = [&] {
    out += '\n';
    lineWidth = 0;
    space.clear();
    spaceWidth = 0;
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedChar c = decodeUtf8(text, pos);
    const std::string_view bytes = text.substr(pos, c.length);
    pos += c.length;
    const int width = codePointWidth(c.codePoint, eastAsian);
    if (c.codePoint == '\n') {
      addWord();
      newLine();
    } else if (isWrapSpace(c.codePoint)) {
      addWord();
      space += bytes;
      spaceWidth += width;
    } else if (c.codePoint == '-') {
      // Spaces go out first because addWord() does nothing when no word is pending: in "a - b" the
      // space before the hyphen would otherwise land after it.
      addSpace();
      addWord();
      out += bytes;
      lineWidth += width;
    } else {
      word += bytes;
      wordWidth += width;
      // With limit 5, "ab cdef" breaks at the "e": 2 + 1 + 3 = 6 is over 5, so the pending word
      // moves to a new line and its space is dropped. A word already as wide as the limit causes
      // no break here; hardWrap() cuts what overflows.
      if (lineWidth + spaceWidth + wordWidth > limit && wordWidth < limit)
        newLine();
    }
  }
  addWord();
  return out;
}

// Cuts every line that is wider than `limit`; a space that would begin a
// line made by a cut is dropped.
std::string hardWrap(std::string_view text, int limit, bool eastAsian) {
  std::string out;
  int lineWidth = 0;
  bool atCut = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedChar c = decodeUtf8(text, pos);
    const std::string_view bytes = text.substr(pos, c.length);
    pos += c.length;
    if (c.codePoint == '\n') {
      out += '\n';
      lineWidth = 0;
      atCut = false;
      continue;
    }
    const int width = codePointWidth(c.codePoint, eastAsian);
    // With limit 4, "abcdefghij" becomes "abcd", "efgh" and "ij". The check on lineWidth lets a
    // character wider than the limit stand on a line of its own instead of leaving an empty line
    // before it.
    if (lineWidth + width > limit && lineWidth > 0) {
      out += '\n';
      lineWidth = 0;
      atCut = true;
    }
    if (atCut && lineWidth == 0 && c.codePoint == ' ')
      continue;
    atCut = false;
    out += bytes;
    lineWidth += width;
  }
  return out;
}

std::string replaceTabs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // A tab becomes four spaces whatever column it stands in, so its width no longer depends on
    // the terminal's tab stops.
    if (c == '\t') {
      out += "    ";
    } else {
      out += c;
    }
  }
  return out;
}

std::string wrapInSgr(std::string_view text, std::string_view params) {
  std::string out;
  appendSgrWrapped(out, params, text);
  return out;
}

}  // namespace

// "1" for bold and "7" for reverse video first, then the foreground's
// parameters; nothing at all on a terminal without colour.
std::string Style::sgrParameters(ColorProfile profile) const {
  const Style& style = *this;
  std::string params;
  if (profile == ColorProfile::NoColor)
    return params;
  if (style.bold)
    params = "1";
  if (style.reverse)
    params += params.empty() ? "7" : ";7";
  const std::string fg = style.foreground.foregroundParams(profile);
  if (!fg.empty()) {
    if (!params.empty())
      params += ';';
    params += fg;
  }
  return params;
}

void appendSgrWrapped(std::string& out, std::string_view params, std::string_view text) {
  if (params.empty()) {
    out += text;
    return;
  }
  out += "\x1b[";  // CSI
  out += params;
  out += 'm';  // SGR
  out += text;
  out += kSgrReset;
}

// Words go first: cutting first would split words that a break at a space could have kept whole.
std::string wrapText(std::string_view text, int limit, bool eastAsian) {
  return hardWrap(wordWrap(text, limit, eastAsian), limit, eastAsian);
}

std::string Style::render(std::string_view input, const RenderContext& context) const {
  const Style& style = *this;
  const ColorProfile profile = context.profile;
  const bool eastAsian = context.eastAsian;
  // Newlines and tabs rule out the short path even for a plain style, because several lines must
  // still be filled up to the widest one and tabs replaced.
  const bool simple = style.isPlain() && input.find('\n') == std::string_view::npos &&
                      input.find('\t') == std::string_view::npos;
  if (simple)
    return wrapInSgr(input, style.sgrParameters(profile));

  std::string text = replaceTabs(input);
  // The style's width includes the padding but not the border: width 20 with padding 2 on each
  // side wraps at 16. The floor of 1 keeps the limit positive when padding uses up the whole
  // width.
  if (style.width > 0) {
    text = wrapText(text, std::max(1, style.width - style.paddingLeft - style.paddingRight),
                    eastAsian);
  }

  const std::string params = style.sgrParameters(profile);
  std::vector<std::string> lines;
  for (std::string_view line : split(text, '\n'))
    lines.emplace_back(line);
  int widest = 0;
  for (std::string& line : lines) {
    const int plainWidth = textWidth(line, eastAsian) + style.paddingLeft + style.paddingRight;
    // Padding stays outside the SGR sequence, so reverse video covers the text alone.
    line = std::string(style.paddingLeft, ' ') + wrapInSgr(line, params) +
           std::string(style.paddingRight, ' ');
    widest = std::max(widest, plainWidth);
  }

  // `target` is at least the widest line, so the fill count does not go negative, provided
  // textWidth() counts the SGR sequences now in the line as no columns.
  if (lines.size() > 1 || style.width > 0) {
    const int target = std::max(widest, style.width);
    for (std::string& line : lines)
      line.append(target - textWidth(line, eastAsian), ' ');
    widest = target;
  }

  if (style.roundedBorder) {
    const std::string borderParams = style.borderForeground.foregroundParams(profile);
    // As many edge characters as cover the content: where East Asian widths
    // make "─" two columns wide, half as many, rounded up.
    const int edgeWidth = std::max(1, codePointWidth(U'─', eastAsian));
    std::string edge;
    // Content 5 columns wide with an edge character of 2 gives (5 + 2 - 1) / 2 = 3 characters.
    for (int i = 0; i < (widest + edgeWidth - 1) / edgeWidth; ++i)
      edge += "─";
    const std::string side = wrapInSgr("│", borderParams);
    for (std::string& line : lines)
      line = side + line + side;
    lines.insert(lines.begin(), wrapInSgr("╭" + edge + "╮", borderParams));
    lines.push_back(wrapInSgr("╰" + edge + "╯", borderParams));
    // Measured again with the border on, since its characters may be two columns wide; the margin
    // lines take this width.
    widest = 0;
    for (const std::string& line : lines)
      widest = std::max(widest, textWidth(line, eastAsian));
  }

  std::string out;
  const std::string blank(widest, ' ');
  // Top margin lines end in a newline and bottom ones begin with one, so the margins add no
  // newline at the very end.
  for (int i = 0; i < style.marginTop; ++i)
    out += blank + "\n";
  out += joinLines(lines);
  for (int i = 0; i < style.marginBottom; ++i)
    out += "\n" + blank;
  return out;
}

}  // namespace tui
