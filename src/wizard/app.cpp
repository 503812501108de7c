#include "wizard/app.hpp"

#include <unistd.h>

#include "store/files.hpp"
#include "tui/terminal.hpp"
#include "wizard/view.hpp"

namespace wizard {

tui::Command WizardApp::update(const tui::Message& message) {
  // Reading the local time loads the time zone: only done when Update
  // records the time, not for the first frame or every key.
  const store::LocalTime now =
      readsClock(model_, message) ? store::currentLocalTime() : store::LocalTime{};
  auto [next, reply] = Update(std::move(model_), message, now);
  model_ = std::move(next);
  for (const Effect& effect : reply.effects) {
    const auto failure = carryOut(effect, model_.configDir);
    if (failure && std::holds_alternative<StoreKey>(effect))
      model_ = keyNotSaved(std::move(model_), *failure);
  }
  return reply.runtime;
}

std::string WizardApp::view() const {
  return View(model_, theme_);
}

RunResult runWizard(const tui::Environment& env, std::vector<catalogue::AgentId> missingAgents) {
  const tui::RenderContext context =
      tui::RenderContext::fromEnvironment(env, isatty(STDOUT_FILENO) == 1);
  Theme theme = makeTheme(context);
  // A fatal signal in the middle of a save leaves no half-written file.
  tui::setEmergencyCleanup(store::removeUnfinishedFile);
  Model model = initialModel(env, context.eastAsian);
  model.missingAgents = std::move(missingAgents);
  WizardApp app(std::move(model), std::move(theme));
  auto error = tui::run(app, context.eastAsian);
  return {std::move(error), app.takeModel()};
}

}  // namespace wizard
