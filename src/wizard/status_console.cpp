#include "wizard/steps.hpp"

namespace wizard {

namespace {

enum Option { kStop = 0, kDropToShell = 1, kSetupAnother = 2 };

}  // namespace

UpdateResult updateStatus(Model m, const tui::Key& key) {
  if (moveCursor(m, key) || !key.is(tui::keys::enter))
    return {std::move(m), tui::Command::None};
  std::vector<Effect> effects;
  switch (m.cursor) {
    case kStop:
      if (m.insideAgentTree) {
        // The agent is this program's ancestor: the terminal is given back
        // and the run ends first, then the stop happens after the run.
        m.session.IsRunning = false;
        m.actionToTake = Handoff::StopAgent;
        // The reply is made before the model is moved into the result.
        Reply reply(tui::Command::Quit, {SaveState{m.session}});
        return {std::move(m), std::move(reply)};
      }
      effects.push_back(StopAgent{m.session});
      [[fallthrough]];
    case kSetupAnother:
      m.session.IsRunning = false;
      effects.push_back(SaveState{m.session});
      m.state = stateProvider;
      m.cursor = 0;
      return {std::move(m), Reply(tui::Command::ClearScreen, std::move(effects))};
    case kDropToShell:
      m.actionToTake = Handoff::OpenShell;
      return {std::move(m), tui::Command::Quit};
    default:
      return {std::move(m), tui::Command::None};
  }
}

}  // namespace wizard
