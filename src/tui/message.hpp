// What the runtime delivers to an application (messages) and what the
// application asks of the runtime in return (commands).
#pragma once

#include <variant>

#include "tui/key.hpp"
#include "tui/key_decoder.hpp"

namespace tui {

// The terminal's size, sent once at the start and after every resize.
struct WindowSize {
  int columns = 0;
  int rows = 0;
  bool operator==(const WindowSize&) const = default;
};

using Message = std::variant<Key, WindowSize, UnknownInput, BackgroundColor>;

enum class Command {
  None,
  Quit,         // end the run after this message
  ClearScreen,  // erase the screen and redraw every row of the next frame
};

}  // namespace tui
