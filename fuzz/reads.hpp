// Fuzz input as terminal reads: split at NUL bytes, each piece decoded on
// its own as one read of the terminal would be.
#pragma once

#include <string_view>

#include "tui/key_decoder.hpp"

namespace fuzzing {

// Calls `onKey` with every key in order; stops when it returns false.
template <typename OnKey>
void forEachKey(std::string_view input, OnKey&& onKey) {
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos)
      end = input.size();
    for (const tui::InputEvent& event : tui::decodeInput(input.substr(start, end - start))) {
      if (const auto* key = std::get_if<tui::Key>(&event)) {
        if (!onKey(*key))
          return;
      }
    }
    start = end + 1;
  }
}

}  // namespace fuzzing
