#include "wizard/steps.hpp"

namespace wizard {

UpdateResult updateStatus(Model m, const std::string& name) {
  moveCursor(m, name);
  return {std::move(m), tui::Command::None};
}

}  // namespace wizard
