// The banner at the head of every screen (a colon figure and TARNWICK in
// block letters) and the horizontal grey gradient it is drawn with.
#pragma once

#include <string>
#include <string_view>

#include "tui/color.hpp"

namespace wizard {

// One line break, then seven rows each followed by a line break.
const std::string& banner();

// Colours every character but spaces on its own, from white at the first
// byte of each line to #555555 at its last byte; every line, the last and
// empty ones included, is followed by a line break.
std::string gradientRender(std::string_view text, tui::ColorProfile profile);

}  // namespace wizard
