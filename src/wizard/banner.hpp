// The banner at the head of every screen (a colon figure and TARNWICK in
// block letters) and the horizontal grey gradient it is drawn with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tui/color.hpp"

namespace wizard {

// One line break, then seven rows each followed by a line break.
const std::string& banner();

// Colours every character but spaces on its own, from white at the first
// byte of each line to #555555 at its last byte; every line, the last and
// empty ones included, is followed by a line break.
std::string gradientRender(std::string_view text, tui::ColorProfile profile,
                           bool lightBackground = false);

// The grey the gradient gives the character at `at` of a row of `length`
// characters: from white to #555555 on a dark background, from black to
// #3C3C3C on a light one (dark enough for a 4.5:1 contrast on every
// profile).
std::uint8_t gradientGrey(std::size_t at, std::size_t length, bool lightBackground);

}  // namespace wizard
