// The wizard as an application of the terminal runtime, and the program's
// run from start to end: start-up, the run, the error message, the hand-off.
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

  const Model& model() const { return model_; }
  Model takeModel() { return std::move(model_); }

 private:
  Model model_;
};

enum ExitStatus { kExitSuccess = 0, kExitFailure = 1 };

// Runs the whole program and returns its exit status.
int runMain();

}  // namespace wizard
