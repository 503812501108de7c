// A single-line text field: its value as code points, its cursor, the
// window of the value that is drawn, and its one-line rendering. With a
// mask, the value is never drawn, only one mask character per column. The
// field keeps no timers: its cursor is drawn steadily.
#pragma once

#include <string>
#include <string_view>

#include "tui/color.hpp"
#include "tui/key.hpp"

namespace tui {

class TextField {
 public:
  TextField() = default;

  void focus() { focused_ = true; }
  bool focused() const { return focused_; }

  void setPlaceholder(std::string_view placeholder);
  void setPlaceholderColor(Color color) { placeholderColor_ = color; }
  void setCharLimit(int limit) { charLimit_ = limit; }
  // The columns the value shows in; the window moves so that the cursor
  // stays in it.
  void setWidth(int columns);
  void setEchoMask(char32_t mask) { mask_ = mask; }
  // Whether ambiguous East Asian characters take two columns in the window.
  void setEastAsianWidths(bool eastAsian) { eastAsian_ = eastAsian; }

  // Cleans `text` like typed input; it is never cut, not even beyond the
  // limit (which bounds what typing adds). The cursor goes to the end when
  // the field was empty with the cursor at 0, or when it lies beyond the
  // new end.
  void setValue(std::string_view text);
  void reset();
  void setCursor(int index);

  // Applies one key of the field's key map; keys outside it insert the
  // characters they carry. Text that would take the value past the limit
  // is refused whole (nothing is inserted, nothing is cut) and the answer
  // says so.
  enum class Edit { Done, TooLong };
  Edit update(const Key& key);
  // Whether `key` would insert text (and not act on the field otherwise).
  static bool inserts(const Key& key);

  std::string value() const;
  const std::u32string& codePoints() const { return value_; }
  int cursor() const { return cursor_; }
  int windowStart() const { return offset_; }
  int windowEnd() const { return offsetRight_; }

  // The one-line rendering, with no line end.
  std::string view(ColorProfile profile) const;

 private:
  Edit insert(std::string_view chars);
  void recomputeWindow();
  std::string masked(std::u32string_view text) const;
  int widthOf(std::u32string_view text) const;

  std::string prompt_ = "> ";
  std::u32string placeholder_;
  Color placeholderColor_ = Color::palette(240);
  int charLimit_ = 0;  // 0: no limit
  int width_ = 0;      // 0: no width
  char32_t mask_ = 0;  // 0: plain echo
  bool focused_ = false;
  bool eastAsian_ = false;

  std::u32string value_;
  int cursor_ = 0;
  int offset_ = 0;       // first character drawn
  int offsetRight_ = 0;  // one past the last character drawn
};

// Drops U+FFFD, turns CR, LF and tab into spaces and drops every other
// control character, as the field does with whatever is typed or pasted.
std::u32string cleanFieldInput(std::u32string_view input);

}  // namespace tui
