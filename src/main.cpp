// The entry point: the wizard's run, the one error message, the hand-off.
#include <cstdio>
#include <string>

#include "launch/launch.hpp"
#include "wizard/app.hpp"

namespace {

enum ExitStatus { kExitSuccess = 0, kExitFailure = 1 };

}  // namespace

int main() {
  const tui::Environment env = tui::Environment::fromProcess();
  const wizard::RunResult result = wizard::runWizard(env);
  if (result.error) {
    std::fputs(("Alas, there's been an error: " + *result.error).c_str(), stdout);
    std::fflush(stdout);
    return kExitFailure;
  }
  const wizard::Model& m = result.model;
  if (m.actionToTake == wizard::kActionStop) {
    wizard::carryOut(wizard::StopAgent{m.session}, m.configDir);
  } else if (!m.actionToTake.empty()) {
    // launch returns only when the shell could not replace the program.
    const std::string failure =
        launch::launch({m.actionToTake, m.session, m.secrets}, m.configDir, env);
    std::fputs((failure + "\n").c_str(), stderr);
    return kExitFailure;
  }
  return kExitSuccess;
}
