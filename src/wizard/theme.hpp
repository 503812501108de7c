// How the screens look for one run: the render context (colour profile and
// width mode), the eight named text styles, and the pieces that never
// change within a run (the banner with the subtitle, the two warning
// boxes), rendered once at start-up. Built from the environment and handed
// to View by value; nothing here is process-wide.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/render_context.hpp"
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
  tui::Style alert;         // a missing agent on the confirmation screen
};

// The styles as the screens define them, for a dark background (the
// default), and for a light one: there every text colour has a contrast of
// at least 4.5:1 against white on the profile in use (on 16 colours only
// the dark basic colours do).
Styles makeStyles(bool lightBackground = false,
                  tui::ColorProfile profile = tui::ColorProfile::TrueColor);

// Whether a terminal's background colour is a light one.
bool isLightBackground(tui::Rgb background);

// The background the environment announces: COLORFGBG ("15;0", "0;15",
// "0;default;15") names it by its basic colour; nothing when unset or not
// understood.
std::optional<bool> lightBackgroundFromEnvironment(const tui::Environment& env);

struct Theme {
  tui::RenderContext context;
  bool lightBackground = false;
  bool backgroundKnown = true;  // told by the environment or the terminal
  Styles styles;
  std::string head;             // the banner and the subtitle, with their line breaks
  int headColumns = 0;          // the widest row of the head
  std::string name;             // the one-line name, where the head does not fit
  std::string providerWarning;  // the provider list's warning box
  std::string statusWarning;    // the status screen's warning box, with the sign
  int warningColumns = 0;       // the width of either box
  std::string warningLine;      // the warning as one line, where no box fits

  // Appends `text` in one of this theme's styles, for this run's terminal.
  void paint(std::string& out, const tui::Style& style, std::string_view text) const;

  // The SGR parameters of each plain style, worked out once for the
  // context: a key press repaints the screen without recomputing them.
  struct Parameters {
    tui::Style Styles::*style;
    std::string sgr;
  };
  std::vector<Parameters> parameters;
};

// The theme for a light or a dark background; with none known (nothing
// announced and no answer to the question, as inside tmux) the dark one,
// with the list rows and the success line in the terminal's own
// foreground: the dark theme's near-white names would vanish on white.
Theme makeTheme(const tui::RenderContext& context, std::optional<bool> lightBackground = false);

}  // namespace wizard
