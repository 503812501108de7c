/*
 * Assembles a fixed set of palette-coloured styles on first use and hands each caller a reference
 * to that one constant object.
 */
#include "wizard/styles.hpp"

namespace wizard {

namespace {

tui::Style colored(int palette, bool bold) {
  tui::Style style;
  style.foreground = tui::Color::palette(palette);
  style.bold = bold;
  return style;
}

Styles build() {
  Styles s;
  s.title = colored(205, true);
  s.subTitle = colored(240, false);
  s.subTitle.marginBottom = 1;
  s.focusedTitle = colored(43, true);
  s.normalTitle = colored(252, false);
  s.dimDesc = colored(240, false);
  s.help = colored(241, false);
  s.warning = colored(196, true);
  s.warning.roundedBorder = true;
  // The border's colour is separate from the text's, so changing 196 means changing both.
  s.warning.borderForeground = tui::Color::palette(196);
  s.warning.paddingLeft = 1;
  s.warning.paddingRight = 1;
  s.warning.width = 63;
  s.warning.marginTop = 1;
  s.success = colored(10, true);
  return s;
}

}  // namespace

const Styles& styles() {
  // Initialised by the first call; concurrent callers wait until build() has finished.
  static const Styles kStyles = build();
  return kStyles;
}

}  // namespace wizard
