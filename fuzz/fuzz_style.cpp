// Any text, valid UTF-8 or not, through the style renderer, the width
// function and the row cutter: no fault, boxes of even width, rows that
// never exceed the terminal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tui/display_width.hpp"
#include "tui/screen_diff.hpp"
#include "tui/style.hpp"
#include "wizard/theme.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool eastAsian = size > 0 && (data[0] & 1);
  const wizard::Styles styles = wizard::makeStyles();
  // Styles take plain text (escape sequences are what they produce), so the
  // box is checked on the text without ESC bytes; everything else gets it all.
  std::string plain(text);
  for (char& c : plain) {
    if (c == '\x1b')
      c = '?';
  }
  const std::string box = styles.warning.render(plain, {tui::ColorProfile::Ansi16, eastAsian});
  int width = -1;
  std::size_t start = 0;
  while (start <= box.size()) {
    std::size_t end = box.find('\n', start);
    if (end == std::string::npos)
      end = box.size();
    const int w = tui::textWidth(std::string_view(box).substr(start, end - start), eastAsian);
    // With East Asian widths the two-column border cannot always meet an odd
    // content width exactly; it never falls short of it by more than one.
    const int slack = eastAsian ? 1 : 0;
    if (width >= 0 && std::abs(w - width) > slack)
      std::abort();
    width = w;
    start = end + 1;
  }
  for (int columns : {1, 7, 80}) {
    if (tui::textWidth(tui::fitLine(text, columns, eastAsian), eastAsian) > columns)
      std::abort();
  }
  styles.warning.render(text, {tui::ColorProfile::TrueColor, eastAsian});
  styles.title.render(text, {tui::ColorProfile::TrueColor, eastAsian});
  return 0;
}
