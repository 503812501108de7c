#include "wizard/app.hpp"

#include "tui/display_width.hpp"
#include "wizard/styles.hpp"
#include "wizard/view.hpp"

namespace wizard {

tui::Command WizardApp::update(const tui::Message& message) {
  auto [next, command] = Update(std::move(model_), message);
  model_ = std::move(next);
  return command;
}

std::string WizardApp::view() const {
  return View(model_);
}

RunResult runWizard(const tui::Environment& env) {
  tui::setEastAsianWidths(tui::wantsEastAsianWidths(env));
  styles();
  WizardApp app(initialModel(env));
  auto error = tui::run(app);
  return {std::move(error), app.takeModel()};
}

}  // namespace wizard
