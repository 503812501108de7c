#include "wizard/steps.hpp"

namespace wizard {

namespace {

// Another agent highlighted: the options act on it, and its record is the
// session that a shell dropped to gets.
void highlightAgent(Model& m, std::int64_t index) {
  const auto n = std::ssize(m.agents);
  m.agentCursor = (index % n + n) % n;
  m.session = m.agents[static_cast<std::size_t>(m.agentCursor)].session;
}

// "tab", "right", "l" and their opposites over several agents; false for
// another key, or with one agent.
bool moveAgentCursor(Model& m, const tui::Key& key) {
  if (m.agents.size() < 2)
    return false;
  if (key.is(tui::keys::tab) || key.is(tui::keys::right) || key.is(tui::keys::l)) {
    highlightAgent(m, m.agentCursor + 1);
    return true;
  }
  if (key.is(tui::keys::shiftTab) || key.is(tui::keys::left) || key.is(tui::keys::h)) {
    highlightAgent(m, m.agentCursor - 1);
    return true;
  }
  return false;
}

UpdateResult stop(Model m) {
  // The record as the console showed it: the stop's record is written only
  // over that one, never over a launch another instance made meanwhile.
  const SessionState shown = m.session;
  m.session.IsRunning = false;
  const RunningAgent* agent = highlightedAgent(m);
  if (agent != nullptr && agent->ancestor) {
    // The agent is this program's ancestor: the terminal is given back
    // and the run ends first, then the stop happens after the run.
    m.actionToTake = Handoff::StopAgent;
    // The reply is made before the model is moved into the result.
    Reply reply(tui::Command::Quit, {SaveState{m.session, shown}});
    return {std::move(m), std::move(reply)};
  }
  Reply reply(tui::Command::ClearScreen, {StopAgent{shown}, SaveState{m.session, shown}});
  if (agent != nullptr)
    m.agents.erase(m.agents.begin() + m.agentCursor);
  m.cursor = 0;
  if (m.agents.empty()) {
    m.state = stateProvider;
    m.agentCursor = 0;
  } else {
    // The others run on: the console stays, on the agent after the one
    // stopped (or the last).
    highlightAgent(m, std::min(m.agentCursor, std::ssize(m.agents) - 1));
  }
  return {std::move(m), std::move(reply)};
}

}  // namespace

UpdateResult updateStatus(Model m, const tui::Key& key) {
  if (moveCursor(m, key) || moveAgentCursor(m, key) || !key.is(tui::keys::enter))
    return {std::move(m), tui::Command::None};
  switch (m.cursor) {
    case kStop:
      return stop(std::move(m));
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
