/*
 * Edits and draws a one-line text input. update() maps a key to an action, changes the value or
 * the cursor, and has recomputeWindow() choose the stretch of text to show; view() only reads that
 * state. The value is held as code points, and the cursor and the window's bounds `offset_` and
 * `offsetRight_` are indexes into it, the right one exclusive, while `width_` counts terminal
 * columns. Code that changes the value must recompute the window afterwards, because view() slices
 * the value with the bounds as they stand.
 */
#include "tui/text_field.hpp"

#include <algorithm>

#include "tui/display_width.hpp"
#include "tui/style.hpp"
#include "tui/utf8.hpp"

namespace tui {

namespace {

enum class Action {
  Insert,
  Right,
  Left,
  End,
  Start,
  DeleteBefore,
  DeleteAfter,
  Backspace,
  Delete,
  Nothing,
};

// The field's key map. With a mask, the word motions and deletions act on
// all the text on that side of the cursor.
Action actionFor(const Key& key) {
  struct Binding {
    KeyName key;
    Action action;
  };
  using namespace keys;
  static constexpr Binding kBindings[] = {
      {right, Action::Right},
      {ctrlF, Action::Right},
      {left, Action::Left},
      {ctrlB, Action::Left},
      {altRight, Action::End},
      {altF, Action::End},
      {altLeft, Action::Start},
      {altB, Action::Start},
      {altBackspace, Action::DeleteBefore},
      {ctrlW, Action::DeleteBefore},
      {altDelete, Action::DeleteAfter},
      {altD, Action::DeleteAfter},
      {ctrlK, Action::DeleteAfter},
      {ctrlU, Action::DeleteBefore},
      {backspace, Action::Backspace},
      {ctrlH, Action::Backspace},
      {del, Action::Delete},
      {ctrlD, Action::Delete},
      {home, Action::Start},
      {ctrlA, Action::Start},
      {end, Action::End},
      {ctrlE, Action::End},
      // The clipboard is not read, and there are no suggestions to take or
      // step through: these keys change nothing.
      {ctrlV, Action::Nothing},
      {tab, Action::Nothing},
      {down, Action::Nothing},
      {ctrlN, Action::Nothing},
      {up, Action::Nothing},
      {ctrlP, Action::Nothing},
  };
  for (const Binding& binding : kBindings) {
    if (key.is(binding.key))
      return binding.action;
  }
  // A key without a binding counts as text; insert() ignores it when nothing is left of its
  // characters after cleaning.
  return Action::Insert;
}

std::string cursorCell(std::string_view text, ColorProfile profile) {
  Style reverse;
  reverse.reverse = true;
  return reverse.render(text, {profile, false});
}

}  // namespace

// Tells whether a key carries text for the field without changing anything. Neither the focus nor
// the length limit is looked at, so update() may still leave the value as it is.
bool TextField::inserts(const Key& key) {
  return (key.paste || actionFor(key) == Action::Insert) &&
         !cleanFieldInput(toCodePoints(key.chars)).empty();
}

std::u32string cleanFieldInput(std::u32string_view input) {
  std::u32string out;
  out.reserve(input.size());
  for (char32_t c : input) {
    if (c == kReplacementChar)
      continue;
    // Line breaks and tabs become one space each, which keeps the value on one line: "a\r\nb"
    // turns into "a", two spaces and "b".
    if (c == '\r' || c == '\n' || c == '\t') {
      out += U' ';
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      continue;
    } else {
      out += c;
    }
  }
  return out;
}

void TextField::setPlaceholder(std::string_view placeholder) {
  placeholder_ = toCodePoints(placeholder);
}

void TextField::setValue(std::string_view text) {
  std::u32string cleaned = cleanFieldInput(toCodePoints(text));
  const bool wasEmpty = value_.empty();
  value_ = std::move(cleaned);
  // The cursor goes to the end when an empty field is filled or when the new text is too short for
  // it: at 5, it moves to 3 for "abc". Otherwise it keeps its index.
  if ((cursor_ == 0 && wasEmpty) || cursor_ > static_cast<int>(value_.size())) {
    setCursor(static_cast<int>(value_.size()));
  }
  recomputeWindow();
}

void TextField::reset() {
  value_.clear();
  setCursor(0);
}

// Clamps against the current value, so a deletion must change the value before it calls this.
void TextField::setCursor(int index) {
  cursor_ = std::clamp(index, 0, static_cast<int>(value_.size()));
  recomputeWindow();
}

TextField::Edit TextField::update(const Key& key) {
  if (!focused_)
    return Edit::Done;
  const int length = static_cast<int>(value_.size());
  // Pasted text is inserted whatever it spells.
  switch (key.paste ? Action::Insert : actionFor(key)) {
    case Action::Insert:
      return insert(key.chars);
    case Action::Right:
      if (cursor_ < length)
        setCursor(cursor_ + 1);
      break;
    case Action::Left:
      if (cursor_ > 0)
        setCursor(cursor_ - 1);
      break;
    case Action::End:
      setCursor(length);
      break;
    case Action::Start:
      setCursor(0);
      break;
    case Action::DeleteBefore:
      value_.erase(0, cursor_);
      // With the start already at 0, recomputeWindow() does not see the cursor as having left the
      // window on the left.
      offset_ = 0;
      setCursor(0);
      break;
    case Action::DeleteAfter:
      value_.resize(cursor_);
      setCursor(static_cast<int>(value_.size()));
      break;
    case Action::Backspace:
      if (length > 0 && cursor_ > 0) {
        value_.erase(cursor_ - 1, 1);
        setCursor(cursor_ - 1);
      }
      break;
    case Action::Delete:
      if (length > 0 && cursor_ < length)
        value_.erase(cursor_, 1);
      // The cursor keeps its index here, so the call after the switch is what brings the window up
      // to date.
      break;
    case Action::Nothing:
      break;
  }
  recomputeWindow();
  return Edit::Done;
}

TextField::Edit TextField::insert(std::string_view chars) {
  const std::u32string paste = cleanFieldInput(toCodePoints(chars));
  if (paste.empty())
    return Edit::Done;
  // The limit counts code points and the input is taken whole or not at all: with a limit of 10
  // and 8 in the field, 3 more are refused and 2 fit. A limit of 0 means none.
  if (charLimit_ > 0 && value_.size() + paste.size() > static_cast<std::size_t>(charLimit_))
    return Edit::TooLong;
  value_.insert(cursor_, paste);
  cursor_ += static_cast<int>(paste.size());
  recomputeWindow();
  return Edit::Done;
}

std::string TextField::value() const {
  return toUtf8(value_);
}

int TextField::widthOf(std::u32string_view text) const {
  int width = 0;
  for (char32_t c : text)
    width += codePointWidth(c, eastAsian_);
  return width;
}

// Which part of the value is drawn. The walks below are the field's own,
// quirks at the edges included: leaving the window on the left shows one
// column more than leaving it on the right.
void TextField::recomputeWindow() {
  const int length = static_cast<int>(value_.size());
  // Without a positive width, or when the whole value fits, the window is the entire value.
  if (width_ <= 0 || widthOf(value_) <= width_) {
    offset_ = 0;
    offsetRight_ = length;
    return;
  }
  // A deletion may have left the old end beyond the text.
  offsetRight_ = std::min(offsetRight_, length);
  // The end of a window that starts at `offset_`, walking forward.
  auto endFromStart = [&] {
    int w = 0, i = 0;
    const int available = length - offset_;
    // With width 5 and one-column characters this takes 6 of them: the sixth fills the extra
    // column that view() otherwise uses for a cursor behind the text. A wide character that would
    // go beyond that column is left out.
    while (i < available && w <= width_) {
      w += codePointWidth(value_[offset_ + i], eastAsian_);
      if (w <= width_ + 1)
        ++i;
    }
    return offset_ + i;
  };
  if (cursor_ < offset_) {
    offset_ = cursor_;
    offsetRight_ = endFromStart();
  } else if (cursor_ >= offsetRight_) {
    // The window now ends just before the cursor and is filled backwards. With width 5, the cursor
    // at 10 and one-column characters, `i` walks from 9 down to 4 and the window is 5 to 10,
    // leaving the extra column for the cursor cell.
    offsetRight_ = cursor_;
    int w = 0, i = offsetRight_ - 1;
    while (i > 0 && w < width_) {
      w += codePointWidth(value_[i], eastAsian_);
      if (w <= width_)
        --i;
    }
    offset_ = i + 1;
  } else if (widthOf(std::u32string_view(value_).substr(offset_, offsetRight_ - offset_)) >
             width_ + 1) {
    // Deleting everything before the cursor keeps the window's end while
    // its start falls back to 0, which would draw more than the field's
    // columns: walk forward from the start again, as when leaving it leftwards.
    offsetRight_ = endFromStart();
  }
}

void TextField::setWidth(int columns) {
  if (columns == width_)
    return;
  width_ = columns;
  // The old bounds belong to the old width, so the window starts over from the whole value. With
  // width 5, 20 one-column characters and the cursor at 12, the first pass gives 0 to 6, which
  // misses the cursor, and the second gives 7 to 12.
  offset_ = 0;
  offsetRight_ = static_cast<int>(value_.size());
  recomputeWindow();
  if (cursor_ >= offsetRight_)
    recomputeWindow();  // the window from the start missed the cursor: end it there
}

std::string TextField::masked(std::u32string_view text) const {
  if (mask_ == 0)
    return toUtf8(text);
  std::string out;
  // One mask character is written per column, not per code point, so a two-column character
  // becomes two of them and a one-column mask keeps the widths measured on the value correct.
  const int columns = widthOf(text);
  for (int i = 0; i < columns; ++i)
    appendUtf8(out, mask_);
  return out;
}

std::string TextField::view(ColorProfile profile) const {
  std::string out = prompt_;
  if (value_.empty()) {
    const std::u32string_view placeholder = placeholder_;
    Style placeholderStyle;
    placeholderStyle.foreground = placeholderColor_;
    const std::string first = placeholder.empty() ? " " : toUtf8(placeholder.substr(0, 1));
    out += cursorCell(first, profile);
    int shown = widthOf(placeholder);
    // The 1 is the extra column for the cursor. With width 5 and a placeholder of 10 one-column
    // characters, padding is -4 and `shown` drops to 6: the cursor cell and 5 more characters.
    // With width 8 and "Name", all 4 are drawn and 5 spaces follow.
    int padding = width_ - shown + 1;
    if (padding < 0) {
      shown += padding;
      padding = 0;
    }
    if (placeholder.size() > 1) {
      const std::size_t count = std::clamp<std::size_t>(shown, 1, placeholder.size());
      out += placeholderStyle.render(toUtf8(placeholder.substr(1, count - 1)), {profile, false});
    }
    if (width_ > 0)
      out += placeholderStyle.render(std::string(padding, ' '), {profile, false});
    return out;
  }

  const std::u32string_view window =
      std::u32string_view(value_).substr(offset_, offsetRight_ - offset_);
  const int pos = std::max(0, cursor_ - offset_);
  const int windowLength = static_cast<int>(window.size());
  out += masked(window.substr(0, std::min(pos, windowLength)));
  // A cursor inside the window reverses the character it stands on; one at the window's end gets a
  // blank cell of its own.
  if (pos < windowLength) {
    out += cursorCell(masked(window.substr(pos, 1)), profile);
    out += masked(window.substr(pos + 1));
  } else {
    out += cursorCell(" ", profile);
  }
  const int windowWidth = widthOf(window);
  if (width_ > 0 && windowWidth <= width_) {
    int padding = width_ - windowWidth;
    // A cursor on a character adds no cell, so one more space keeps the drawn width steady as the
    // cursor moves. With width 8 and "abc", a cursor at the end gives 3 + 1 + 5 = 9 columns, and
    // one on the "b" gives 3 + 6 = 9.
    if (pos < windowLength)
      ++padding;
    out.append(padding, ' ');
  }
  return out;
}

}  // namespace tui
