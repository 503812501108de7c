/*
 * Feeds raw terminal bytes to a libvterm emulator and turns the resulting cells back into strings.
 * What feed() writes stays on the screen, so later calls build on earlier ones, while snapshot()
 * and row() only read.
 */
#include "vterm_screen.hpp"

#include <vterm.h>

#include "tui/utf8.hpp"

namespace testing_support {

namespace {

std::string colour(const VTermColor& c) {
  // Tested first because libvterm keeps the default flag beside an indexed or RGB value, which
  // would otherwise be printed.
  if (VTERM_COLOR_IS_DEFAULT_FG(&c))
    return "default";
  if (VTERM_COLOR_IS_INDEXED(&c))
    return std::to_string(c.indexed.idx);
  return std::to_string(c.rgb.red) + "/" + std::to_string(c.rgb.green) + "/" +
         std::to_string(c.rgb.blue);
}

}  // namespace

VtermScreen::VtermScreen(int columns, int rows) : columns_(columns), rows_(rows) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  // libvterm wants a screen reset before its first use; the 1 makes it a hard reset.
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  vterm_free(vt_);
}

void VtermScreen::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

std::vector<std::string> VtermScreen::snapshot() const {
  std::vector<std::string> out;
  for (int r = 0; r < rows_; ++r) {
    std::string row;
    for (int column = 0; column < columns_; ++column) {
      VTermScreenCell c;
      vterm_screen_get_cell(screen_, VTermPos{r, column}, &c);
      // An empty cell holds no characters, so a space stands in to keep its column.
      if (c.chars[0] == 0)
        row += ' ';
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
        tui::appendUtf8(row, c.chars[i]);
      row += '|';
      row += c.attrs.bold ? 'b' : '-';
      row += '|' + colour(c.fg) + ' ';
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::string VtermScreen::row(int index) const {
  return rowText(screen_, index, columns_);
}

std::string rowText(VTermScreen* screen, int index, int columns) {
  std::string out;
  for (int column = 0; column < columns;) {
    VTermScreenCell c;
    vterm_screen_get_cell(screen, VTermPos{index, column}, &c);
    if (c.chars[0] == 0)
      out += ' ';
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
      tui::appendUtf8(out, c.chars[i]);
    // A double-width character covers two cells, so its second is skipped; the fallback of 1 keeps
    // the loop moving.
    column += c.width > 0 ? c.width : 1;
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

}  // namespace testing_support
