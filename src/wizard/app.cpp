#include "wizard/app.hpp"

#include <unistd.h>

#include "store/files.hpp"
#include "tui/terminal.hpp"
#include "wizard/view.hpp"

namespace wizard {

std::string WizardApp::terminalQuery() const {
  return askBackground_ ? std::string(tui::kBackgroundQuery) : std::string();
}

tui::Command WizardApp::update(const tui::Message& message) {
  // The terminal's background: the theme for it, built once, the layout
  // unchanged. The next frame repaints what changed.
  if (const auto* background = std::get_if<tui::BackgroundColor>(&message)) {
    const bool light = isLightBackground(background->color);
    if (!theme_.backgroundKnown || light != theme_.lightBackground)
      theme_ = makeTheme(theme_.context, light);
    return tui::Command::None;
  }
  // Reading the local time loads the time zone: only done when Update
  // records the time, not for the first frame or every key.
  const store::LocalTime now =
      readsClock(model_, message) ? store::currentLocalTime() : store::LocalTime{};
  auto [next, reply] = Update(std::move(model_), message, now);
  model_ = std::move(next);
  for (const Effect& effect : reply.effects) {
    if (std::holds_alternative<LookForAgents>(effect)) {
      if (findMissing_)
        model_ = agentsLookedUp(std::move(model_), findMissing_());
      continue;
    }
    if (const auto* stop = std::get_if<StopAgent>(&effect)) {
      model_ = agentStopped(std::move(model_), stop->session.Agent, stopAgent(*stop));
      continue;
    }
    const auto failure = carryOut(effect, model_.configDir);
    if (failure && std::holds_alternative<StoreKey>(effect))
      model_ = keyNotSaved(std::move(model_), *failure);
  }
  return reply.runtime;
}

std::string WizardApp::view() const {
  return View(model_, theme_);
}

RunResult runWizard(const tui::Environment& env, AgentSearch findMissing) {
  const tui::RenderContext context =
      tui::RenderContext::fromEnvironment(env, isatty(STDOUT_FILENO) == 1);
  // COLORFGBG answers at once; otherwise the terminal is asked (without
  // colours there is nothing to choose).
  const std::optional<bool> announced = lightBackgroundFromEnvironment(env);
  Theme theme = makeTheme(context, announced);
  const bool ask = !announced && context.profile != tui::ColorProfile::NoColor;
  // A fatal signal in the middle of a save leaves no half-written file.
  tui::setEmergencyCleanup(store::removeUnfinishedFile);
  WizardApp app(initialModel(env, context.eastAsian), std::move(theme), ask,
                std::move(findMissing));
  auto error = tui::run(app, context.eastAsian);
  return {std::move(error), app.takeModel()};
}

}  // namespace wizard
