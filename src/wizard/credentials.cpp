#include "wizard/steps.hpp"

namespace wizard {

UpdateResult updateCredentials(Model m, const tui::Key& key) {
  if (key.name() != "enter") m.textInput.update(key);
  return {std::move(m), tui::Command::None};
}

}  // namespace wizard
