#include <sys/types.h>

#include "store/process.hpp"
#include "wizard/steps.hpp"

namespace wizard {

namespace {

enum Option { kStop = 0, kDropToShell = 1, kSetupAnother = 2 };

// Stops the recorded agent: the recorded process and everything it started
// (the shell runs the agent as its child), then the agent's tmux session.
void stopAgent(const SessionState& session) {
  if (store::isPidRunning(session.PID, session.StartedAt)) {
    store::killProcessTree(static_cast<pid_t>(session.PID));
  }
  // "=" asks tmux for this exact name: a name from the file must not match
  // other sessions as a prefix or a pattern.
  store::runQuietly({"tmux", "kill-session", "-t", "=tarnwick-" + session.Agent});
}

}  // namespace

UpdateResult updateStatus(Model m, const std::string& name) {
  if (moveCursor(m, name) || name != "enter")
    return {std::move(m), tui::Command::None};
  switch (m.cursor) {
    case kStop:
      stopAgent(m.session);
      [[fallthrough]];
    case kSetupAnother:
      m.session.IsRunning = false;
      saveState(m);
      m.state = stateProvider;
      m.cursor = 0;
      return {std::move(m), tui::Command::ClearScreen};
    case kDropToShell:
      m.actionToTake = "shell";
      return {std::move(m), tui::Command::Quit};
    default:
      return {std::move(m), tui::Command::None};
  }
}

}  // namespace wizard
