// The eight named text styles of the screens, built once at start-up and
// read-only afterwards.
#pragma once

#include "tui/style.hpp"

namespace wizard {

struct Styles {
  tui::Style title;         // titles of the steps and the status console
  tui::Style subTitle;      // the subtitle under the banner
  tui::Style focusedTitle;  // the row under the cursor, the launch heading
  tui::Style normalTitle;   // rows not under the cursor
  tui::Style dimDesc;       // descriptions, the model counter
  tui::Style help;          // key help and hints
  tui::Style warning;       // the warning box
  tui::Style success;       // the running-agent line, the key step's message
};

const Styles& styles();

}  // namespace wizard
