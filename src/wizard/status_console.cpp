#include <algorithm>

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

// The option under the cursor (held inside the list).
ConsoleOption chosenOption(const Model& m) {
  const std::vector<ConsoleOption> options = consoleOptions(m);
  return options[static_cast<std::size_t>(
      std::clamp<std::int64_t>(m.cursor, 0, std::ssize(options) - 1))];
}

// "tab", "right", "l" and their opposites over several agents; false for
// another key, or with one agent. The highlighted option stays what it
// was where the next agent has it (only an agent in a session of its own
// has Attach), else the first.
bool moveAgentCursor(Model& m, const tui::Key& key) {
  if (m.agents.size() < 2)
    return false;
  int step = 0;
  if (key.is(tui::keys::tab) || key.is(tui::keys::right) || key.is(tui::keys::l))
    step = 1;
  if (key.is(tui::keys::shiftTab) || key.is(tui::keys::left) || key.is(tui::keys::h))
    step = -1;
  if (step == 0)
    return false;
  const ConsoleOption was = chosenOption(m);
  highlightAgent(m, m.agentCursor + step);
  const std::vector<ConsoleOption> options = consoleOptions(m);
  const auto same = std::find(options.begin(), options.end(), was);
  m.cursor = same == options.end() ? 0 : same - options.begin();
  return true;
}

UpdateResult stop(Model m) {
  m.stopAsked = false;
  m.stopProcesses.clear();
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
  // Stop asked first: only `y` stops; any other key keeps the agent, and
  // does nothing else.
  if (m.stopAsked) {
    if (key.is(tui::keys::y))
      return stop(std::move(m));
    m.stopAsked = false;
    m.stopProcesses.clear();
    return {std::move(m), tui::Command::None};
  }
  if (moveCursor(m, key) || moveAgentCursor(m, key) || !key.is(tui::keys::enter))
    return {std::move(m), tui::Command::None};
  switch (chosenOption(m)) {
    case ConsoleOption::Attach:
      m.actionToTake = Handoff::Attach;
      return {std::move(m), tui::Command::Quit};
    case ConsoleOption::Stop: {
      m.stopAsked = true;
      Reply reply(tui::Command::None, {SurveyStop{m.session}});
      return {std::move(m), std::move(reply)};
    }
    case ConsoleOption::SetupAnother:
      // The agent runs on, and its record stays until it is stopped or has
      // ended: a quit from the wizard leaves the console to come back to.
      m.state = stateProvider;
      m.cursor = 0;
      return {std::move(m), tui::Command::ClearScreen};
    case ConsoleOption::DropToShell:
      m.actionToTake = Handoff::OpenShell;
      return {std::move(m), tui::Command::Quit};
  }
  return {std::move(m), tui::Command::None};
}

}  // namespace wizard
