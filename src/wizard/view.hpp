// The screens: the whole text of one screen for a model, the banner and
// subtitle at its head and the body of the current state below.
#pragma once

#include <string>

#include "wizard/model.hpp"
#include "wizard/theme.hpp"

namespace wizard {

std::string View(const Model& model, const Theme& theme);

}  // namespace wizard
