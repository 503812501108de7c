// The per-state key handling that Update hands on to: the status console
// and the key step. Internal to the wizard.
#pragma once

#include <string>
#include <string_view>

#include "wizard/model.hpp"

namespace wizard {

// "j"/"down" and "k"/"up" over the list in view, wrapping at both ends.
// False when the key is not a cursor key.
bool moveCursor(Model& model, const tui::Key& key);

// A key in the status console ("j", "k", "up", "down", "enter").
UpdateResult updateStatus(Model model, const tui::Key& key);

// The accepted key could not be stored: back to the key step, which says
// why.
Model keyNotSaved(Model model, std::string_view reason);

// A key in the key step other than esc and ctrl+c.
UpdateResult updateCredentials(Model model, const tui::Key& key);

}  // namespace wizard
