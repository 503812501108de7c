// The frame renderer: turns the text of a view into the bytes that bring the
// terminal from the previous frame to this one. Only rows that changed are
// rewritten; rows are cut at the terminal's width and the top rows dropped
// when the view is taller than the terminal. No I/O: it returns bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tui {

struct TerminalSize {
  int columns = 80;
  int rows = 24;
  bool operator==(const TerminalSize&) const = default;
};

// The rows of a view, between its line feeds: n line feeds give n + 1 rows.
std::vector<std::string_view> splitRows(std::string_view view);

// Cuts a line to `columns` display columns without splitting a character or
// an escape sequence; a cut line that opened a style gets a reset.
std::string fitLine(std::string_view line, int columns, bool eastAsian);

// Breaks a line wider than `columns` into rows at its spaces (inside a word
// only when a word alone is wider), each further row starting with
// `indent`. A style open at a break is closed at the end of the row and
// opened again after the indent. A line that fits comes back as it is.
std::vector<std::string> wrapLine(std::string_view line, int columns, bool eastAsian,
                                  std::string_view indent);

class FrameRenderer {
 public:
  explicit FrameRenderer(bool eastAsian = false) : eastAsian_(eastAsian) {}

  // Bytes that draw `view` over the previous frame. With `repaint` the
  // screen is erased and every row written, as after a clear or a resize.
  std::string render(std::string_view view, TerminalSize size, bool repaint);

 private:
  std::vector<std::string> rows_;     // what the terminal shows now, row by row
  std::vector<std::string> sources_;  // the view's rows they were cut from
  TerminalSize size_;
  bool eastAsian_;
};

}  // namespace tui
