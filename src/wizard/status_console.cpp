#include "wizard/steps.hpp"

namespace wizard {

namespace {

enum Option { kStop = 0, kDropToShell = 1, kSetupAnother = 2 };

}  // namespace

UpdateResult updateStatus(Model m, const tui::Key& key) {
  if (moveCursor(m, key) || !key.is(tui::keys::enter))
    return {std::move(m), tui::Command::None};
  // The record as the console showed it: the stop's record is written only
  // over that one, never over a launch another instance made meanwhile.
  const store::SessionState shown = m.session;
  switch (m.cursor) {
    case kStop: {
      m.session.IsRunning = false;
      if (m.insideAgentTree) {
        // The agent is this program's ancestor: the terminal is given back
        // and the run ends first, then the stop happens after the run.
        m.actionToTake = Handoff::StopAgent;
        // The reply is made before the model is moved into the result.
        Reply reply(tui::Command::Quit, {SaveState{m.session, shown}});
        return {std::move(m), std::move(reply)};
      }
      Reply reply(tui::Command::ClearScreen, {StopAgent{shown}, SaveState{m.session, shown}});
      m.state = stateProvider;
      m.cursor = 0;
      return {std::move(m), std::move(reply)};
    }
    case kSetupAnother:
      // The agent runs on, and its record stays until it is stopped or has
      // ended: a quit from the wizard leaves the console to come back to.
      m.state = stateProvider;
      m.cursor = 0;
      return {std::move(m), tui::Command::ClearScreen};
    case kDropToShell:
      m.actionToTake = Handoff::OpenShell;
      return {std::move(m), tui::Command::Quit};
    default:
      return {std::move(m), tui::Command::None};
  }
}

}  // namespace wizard
