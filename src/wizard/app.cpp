#include "wizard/app.hpp"

#include <cstdio>

#include "tui/display_width.hpp"
#include "wizard/styles.hpp"
#include "wizard/view.hpp"

namespace wizard {

tui::Command WizardApp::update(const tui::Message& message) {
  auto [next, command] = Update(std::move(model_), message);
  model_ = std::move(next);
  return command;
}

std::string WizardApp::view() const { return View(model_); }

int runMain() {
  const tui::Environment env = tui::Environment::fromProcess();
  tui::setEastAsianWidths(tui::wantsEastAsianWidths(env));
  styles();

  WizardApp app(initialModel(env));
  if (auto error = tui::run(app)) {
    std::fputs(("Alas, there's been an error: " + *error).c_str(), stdout);
    std::fflush(stdout);
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace wizard
