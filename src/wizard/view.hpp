// The screens: the whole text of one screen for a model, the banner and
// subtitle at its head and the body of the current state below.
#pragma once

#include <string>

#include "wizard/model.hpp"
#include "wizard/theme.hpp"

namespace wizard {

// The smallest window the screens are drawn in; a smaller one shows one
// line that asks for more room.
inline constexpr int kMinColumns = 40;
inline constexpr int kMinRows = 12;

// The screen for the model. In a window too short for all of it, the
// banner gives way first; then the list scrolls so that the step's title,
// the highlighted row and the key hints stay in view.
std::string View(const Model& model, const Theme& theme);

// What the confirmation says of an agent the launch would not find: its
// command, and what installs it when the catalogue knows.
std::string missingAgentNote(const catalogue::AgentInfo& agent);

}  // namespace wizard
