// The wizard as an application of the terminal runtime, and its run from
// start-up to the final model.
#pragma once

#include "tui/program.hpp"
#include "wizard/model.hpp"

namespace wizard {

class WizardApp : public tui::Application {
 public:
  explicit WizardApp(Model model) : model_(std::move(model)) {}

  tui::Command init() override { return Init(model_); }
  tui::Command update(const tui::Message& message) override;
  std::string view() const override;

  Model takeModel() { return std::move(model_); }

 private:
  Model model_;
};

struct RunResult {
  std::optional<std::string> error;  // the terminal could not be had or read
  Model model;                       // the final model
};

// Start-up and the interactive run: the East Asian width choice, the
// styles, the initial model, then the wizard in the alternate screen.
RunResult runWizard(const tui::Environment& env);

}  // namespace wizard
