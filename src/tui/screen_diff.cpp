#include "tui/screen_diff.hpp"

#include <algorithm>
#include <optional>

#include "tui/display_width.hpp"
#include "tui/style.hpp"
#include "tui/text.hpp"
#include "tui/utf8.hpp"

namespace tui {

namespace {

constexpr std::string_view kEraseScreen = "\x1b[2J";  // ED 2: erase the whole screen
constexpr std::string_view kEraseLine = "\x1b[2K";    // EL 2: erase the whole row, cursor stays
constexpr std::string_view kEraseBelow = "\x1b[J";    // ED 0: erase from the cursor down

// CUP: move the cursor to a row (1-based), first column.
void moveToRow(std::string& out, int row) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ";1H";
}

}  // namespace

std::vector<std::string_view> splitRows(std::string_view view) {
  return split(view, '\n');
}

std::string fitLine(std::string_view line, int columns, bool eastAsian) {
  int width = 0;
  bool styled = false;
  for (std::size_t pos = 0; pos < line.size();) {
    if (line[pos] == '\x1b') {
      styled = true;
      pos = escapeEnd(line, pos);
      continue;
    }
    const DecodedChar c = decodeUtf8(line, pos);
    const int w = codePointWidth(c.codePoint, eastAsian);
    if (width + w > columns) {
      std::string cut(line.substr(0, pos));
      if (styled)
        cut += kSgrReset;
      return cut;
    }
    width += w;
    pos += c.length;
  }
  return std::string(line);
}

std::vector<std::string> wrapLine(std::string_view line, int columns, bool eastAsian,
                                  std::string_view indent) {
  if (textWidth(line, eastAsian) <= columns)
    return {std::string(line)};
  // Breaks fall only past the indent's columns: the first row's own
  // lead-in (a gutter and its spaces) is never a place to break.
  const int indentWidth = std::min(textWidth(indent, eastAsian), columns - 1);
  std::vector<std::string> rows;
  std::string row;
  std::string style;  // the SGR sequences in force since the last reset
  int width = 0;
  // The last space of the row: where the row ends, where the next one
  // starts in the line, and the style in force there.
  struct Break {
    std::size_t rowEnd, resume;
    std::string style;
  };
  std::optional<Break> lastBreak;
  auto endRow = [&](std::size_t rowEnd) {
    row.resize(rowEnd);
    if (!style.empty())
      row += kSgrReset;
    rows.push_back(std::move(row));
    row.assign(indent);
    row += style;
    width = indentWidth;
    lastBreak.reset();
  };
  for (std::size_t pos = 0; pos < line.size();) {
    if (line[pos] == '\x1b') {
      const std::size_t end = escapeEnd(line, pos);
      const std::string_view sequence = line.substr(pos, end - pos);
      row += sequence;
      if (sequence == kSgrReset || sequence == "\x1b[m")
        style.clear();
      else if (sequence.size() > 2 && sequence[1] == '[' && sequence.back() == 'm')
        style += sequence;
      pos = end;
      continue;
    }
    const DecodedChar c = decodeUtf8(line, pos);
    const int w = codePointWidth(c.codePoint, eastAsian);
    const bool space = c.codePoint == U' ';
    if (width + w > columns && width > indentWidth) {
      if (space) {
        endRow(row.size());
        pos += c.length;
      } else if (lastBreak) {
        Break b = std::move(*lastBreak);
        style = b.style;
        endRow(b.rowEnd);
        pos = b.resume;
      } else {
        endRow(row.size());
      }
      continue;
    }
    if (space && width >= indentWidth)
      lastBreak = Break{row.size(), pos + c.length, style};
    row.append(line.substr(pos, c.length));
    width += w;
    pos += c.length;
  }
  rows.push_back(std::move(row));
  return rows;
}

std::string FrameRenderer::render(std::string_view view, TerminalSize size, bool repaint) {
  std::vector<std::string_view> lines = splitRows(view);
  const int height = std::max(size.rows, 1);
  if (static_cast<int>(lines.size()) > height) {
    lines.erase(lines.begin(), lines.end() - height);  // the top rows give way
  }
  if (repaint || size != size_) {
    rows_.clear();
    sources_.clear();
  }
  size_ = size;

  std::string out;
  if (repaint)
    out += kEraseScreen;
  const std::size_t previous = rows_.size();
  rows_.resize(lines.size());
  sources_.resize(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A row whose text is what it was last time needs neither cutting nor writing.
    if (i < previous && sources_[i] == lines[i])
      continue;
    sources_[i].assign(lines[i]);
    std::string fitted = fitLine(lines[i], size.columns, eastAsian_);
    if (i < previous && fitted == rows_[i])
      continue;
    // The row is erased before it is written: a row may move the cursor
    // forward over columns it does not write (the column fix after an
    // emoji of uncertain width), and nothing of the old row may stay there.
    // Erasing first also keeps the last character of a row as wide as the
    // terminal, where an erase after it would take it.
    moveToRow(out, static_cast<int>(i) + 1);
    out += kEraseLine;
    out += fitted;
    rows_[i] = std::move(fitted);
  }
  if (previous > lines.size()) {
    moveToRow(out, static_cast<int>(lines.size()) + 1);
    out += kEraseBelow;
  }
  return out;
}

}  // namespace tui
