// The wizard as an application of the terminal runtime: the edge where
// Update's pure answers meet the world. It reads the clock before each
// Update and carries out the effects Update returns, in order, before the
// next message. Also the run from start-up to the final model.
#pragma once

#include <functional>
#include <vector>

#include "tui/program.hpp"
#include "wizard/model.hpp"
#include "wizard/theme.hpp"

namespace wizard {

class WizardApp : public tui::Application {
 public:
  // `askBackground`: the terminal is asked for its background colour after
  // the first frame, and a light one turns the theme light.
  // `findMissing`: the agents whose command the launch would not find now.
  WizardApp(Model model, Theme theme, bool askBackground = false, AgentSearch findMissing = {})
      : model_(std::move(model)),
        theme_(std::move(theme)),
        askBackground_(askBackground),
        findMissing_(std::move(findMissing)) {}

  tui::Command init() override { return Init(model_); }
  tui::Command update(const tui::Message& message) override;
  std::string view() const override;
  std::string terminalQuery() const override;

  Model takeModel() { return std::move(model_); }
  const Theme& theme() const { return theme_; }

 private:
  Model model_;
  Theme theme_;
  bool askBackground_;
  AgentSearch findMissing_;
};

// Reads what the starting model needs: the home (HOME, else /etc/passwd's)
// and its configuration directory (created), the working folder, the unset
// platform credentials, state.json and the launches whose agents still run
// (tmux asked whether each agent's session exists), and the stored keys.
Loaded loadStart(const tui::Environment& env);

struct RunResult {
  std::optional<std::string> error;  // the terminal could not be had or read
  Model model;                       // the final model
  bool lightBackground = false;      // the terminal's background is known to be light
};

// Start-up and the interactive run: the render context and the theme from
// the environment, the initial model, then the wizard in the alternate
// screen. `findMissing` is asked each time the agent list opens.
RunResult runWizard(const tui::Environment& env, AgentSearch findMissing = {});

}  // namespace wizard
