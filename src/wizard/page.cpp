/*
 * Collects a screen as one string plus a record of where each line starts, then fits it to a
 * window in two steps. `Page::wrap` turns lines into rows for a width and carries the part
 * boundaries and the highlight over from line to row numbers. `Rows::window` then picks the rows
 * for a height, keeping head and foot whole and scrolling only the body.
 */
#include "wizard/page.hpp"

#include <algorithm>
#include <cstdint>

#include "tui/display_width.hpp"
#include "tui/screen_diff.hpp"

namespace wizard {

namespace {

// Whether a row shows nothing: spaces and styles only (a styled block's
// rows are filled to its width).
bool blank(std::string_view row) {
  for (std::size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b') {
      i = tui::escapeEnd(row, i);
    } else if (row[i] == ' ') {
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string Rows::all() const {
  std::string out;
  for (const Row& row : rows_) {
    if (&row != &rows_.front())
      out += '\n';
    out += row.text;
  }
  return out;
}

// With 2 head rows, 16 body rows, 2 foot rows and a height of 14, `room` is 10. A highlight on
// body row 7 gives `first` = 7 - 3 = 4, so body rows 4 to 13 show.
std::string Rows::window(std::size_t height) const {
  const std::size_t count = rows_.size();
  const std::size_t top = bodyBegin_;
  const std::size_t tail = std::max(top, footBegin_);
  const std::size_t fixed = top + (count - tail);
  // At least 1, so that `room - 1` below cannot wrap round.
  const std::size_t room = height > fixed ? height - fixed : 1;

  std::vector<std::size_t> middle;  // the body's rows, by index
  for (std::size_t i = top; i < tail; ++i)
    middle.push_back(i);
  if (middle.size() > room)
    std::erase_if(middle, [&](std::size_t i) { return rows_[i].spacer; });
  const std::size_t focusRow = focus_.value_or(top);
  // `middle` is ascending, so the search also works when the highlighted row was dropped as a
  // spacer: it lands on the next row kept.
  const auto focus = static_cast<std::size_t>(
      std::lower_bound(middle.begin(), middle.end(), focusRow) - middle.begin());
  // The highlighted row a third of the way down: the rows that follow it
  // (a description) show with it.
  std::size_t first = focus > (room - 1) / 3 ? focus - (room - 1) / 3 : 0;
  // Stops the scroll where the last body row reaches the bottom, leaving no empty rows.
  first = std::min(first, middle.size() > room ? middle.size() - room : 0);

  Rows shown;
  shown.rows_.assign(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(top));
  for (std::size_t i = first; i < std::min(first + room, middle.size()); ++i)
    shown.rows_.push_back(rows_[middle[i]]);
  shown.rows_.insert(shown.rows_.end(), rows_.begin() + static_cast<std::ptrdiff_t>(tail),
                     rows_.end());
  return shown.all();
}

Page::Page() {
  text_.reserve(16384);
  lines_.reserve(64);
}

// The caller must finish writing before the next line starts, because a line's end is taken from
// the next one's beginning.
std::string& Page::line(std::string_view indent) {
  if (!lines_.empty())
    text_ += '\n';
  lines_.push_back({text_.size(), indent, part_, false});
  return text_;
}

void Page::spacer(std::string_view gutter) {
  line() += gutter;
  lines_.back().spacer = true;
}

Rows Page::wrap(int columns, bool eastAsian) const {
  Rows out;
  out.rows_.reserve(lines_.size() + 16);
  out.footBegin_ = SIZE_MAX;
  bool inHead = true;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (inHead && line.part != Part::Head) {
      inHead = false;
      out.bodyBegin_ = out.rows_.size();
    }
    if (line.part == Part::Foot && out.footBegin_ == SIZE_MAX)
      out.footBegin_ = out.rows_.size();
    if (focus_ == i)
      out.focus_ = out.rows_.size();
    // Less one for the line feed that `line` put between them: "ab" and "cd" begin at 0 and 3, so
    // the first ends at 2.
    const std::size_t end = i + 1 < lines_.size() ? lines_[i + 1].begin - 1 : text_.size();
    const std::string_view text = std::string_view(text_).substr(line.begin, end - line.begin);
    for (std::string_view piece : tui::splitRows(text)) {
      // A row that shows nothing is cut to the window, not wrapped into
      // more rows of nothing.
      if (line.spacer || blank(piece)) {
        out.rows_.push_back({tui::fitLine(piece, columns, eastAsian), true});
        continue;
      }
      for (std::string& row : tui::wrapLine(piece, columns, eastAsian, line.indent))
        out.rows_.push_back({std::move(row), false});
    }
  }
  if (inHead)
    out.bodyBegin_ = out.rows_.size();
  // Without a foot the marker is still SIZE_MAX and becomes the row count, an empty foot.
  out.footBegin_ = std::min(out.footBegin_, out.rows_.size());
  return out;
}

}  // namespace wizard
