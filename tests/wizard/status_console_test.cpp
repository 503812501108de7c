// The status console's keys as values: where each option leads and which
// effects it asks for.
#include <gtest/gtest.h>

#include "wizard_test_support.hpp"

#include "rows.hpp"

namespace wizard {
namespace {

using namespace wizard::testing;
using tui::Command;

const SessionState kRecorded{true, "openrouter", "m", "claude", "2025-01-02T03:04:05+01:00", 4242};

Model console() {
  Model m = freshModel();
  m.state = stateStatus;
  m.session = kRecorded;
  m.agents = {{kRecorded}};
  return m;
}

TEST(StatusConsole, NavigationWrapsOverThreeOptions) {
  Model m = console();
  for (auto [key, cursor] : std::initializer_list<std::pair<const char*, int>>{
           {"down", 1}, {"j", 2}, {"down", 0}, {"k", 2}, {"up", 1}}) {
    EXPECT_EQ(press(m, key), Command::None);
    EXPECT_EQ(m.cursor, cursor) << key;
  }
  EXPECT_EQ(press(m, "x"), Command::None);
  EXPECT_EQ(m.state, stateStatus);
}

struct OptionCase {
  int option;
  State to;
  Command runtime;
  std::vector<Effect> effects;
  Handoff action;
  bool insideAgentTree = false;  // started from the agent's own shell
};

void PrintTo(const OptionCase& row, std::ostream* os) {
  testing_support::printFields(os, "option", row.option, "inside", row.insideAgentTree);
}

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, EnterLeadsWhereTheOptionSays) {
  const OptionCase& c = GetParam();
  Model m = console();
  m.agents[0].ancestor = c.insideAgentTree;
  for (int i = 0; i < c.option; ++i)
    press(m, "down");
  Reply reply = press(m, "enter");
  if (c.option == 0) {
    // Stop asks first, on the same screen, and looks for what it would end.
    EXPECT_EQ(reply, Reply(Command::None, {SurveyStop{kRecorded}}));
    EXPECT_TRUE(m.stopAsked);
    EXPECT_EQ(m.state, stateStatus);
    reply = press(m, "y");
    EXPECT_FALSE(m.stopAsked);
  }
  EXPECT_EQ(reply.runtime, c.runtime);
  EXPECT_EQ(reply.effects, c.effects);
  EXPECT_EQ(m.state, c.to);
  EXPECT_EQ(m.cursor, c.to == stateStatus ? c.option : 0);
  EXPECT_EQ(m.actionToTake, c.action);
  // Only a stop changes the running flag; the record is written as it is.
  SessionState expected = kRecorded;
  expected.IsRunning = c.option != 0;
  EXPECT_EQ(m.session, expected);
}

SessionState stopped() {
  SessionState s = kRecorded;
  s.IsRunning = false;
  return s;
}

INSTANTIATE_TEST_SUITE_P(Table, Options,
                         ::testing::Values(
                             // Stop: the recorded agent first, then the record.
                             // (each record written only over the one the console showed).
                             OptionCase{0,
                                        stateProvider,
                                        Command::ClearScreen,
                                        {StopAgent{kRecorded}, SaveState{stopped(), kRecorded}},
                                        Handoff::None},
                             // Drop to Shell: nothing written, the agent still recorded as running.
                             OptionCase{1, stateStatus, Command::Quit, {}, Handoff::OpenShell},
                             // Setup Another: nothing written; the agent and its record stay.
                             OptionCase{2, stateProvider, Command::ClearScreen, {}, Handoff::None},
                             // Stop from the agent's own shell: the whole record saved as not
                             // running, the run ended, and the stop left for after it.
                             OptionCase{0,
                                        stateStatus,
                                        Command::Quit,
                                        {SaveState{stopped(), kRecorded}},
                                        Handoff::StopAgent,
                                        true}));

// Several agents: tab, right and l highlight the next (shift+tab, left and
// h the one before, wrapping); the options act on the highlighted one, and
// a stop leaves the others on the console until the last is stopped.
TEST(StatusConsole, SeveralAgentsAreChosenAndStoppedOneByOne) {
  const SessionState codex{true, "openai", "gpt-5", "codex", "2026-12-17T10:00:00Z", 11};
  const SessionState opencode{true, "gemini", "g", "opencode", "2026-12-17T10:05:00Z", 12};
  Model m = console();
  m.agents = {{codex}, {kRecorded}, {opencode}};
  m.agentCursor = 1;
  for (auto [key, agent] : std::initializer_list<std::pair<const char*, int>>{
           {"tab", 2}, {"right", 0}, {"l", 1}, {"shift+tab", 0}, {"left", 2}, {"h", 1}}) {
    EXPECT_EQ(press(m, key), Command::None);
    EXPECT_EQ(m.agentCursor, agent) << key;
    EXPECT_EQ(m.session, m.agents[static_cast<std::size_t>(agent)].session) << key;
  }
  press(m, "tab");  // opencode
  SessionState stopped = opencode;
  stopped.IsRunning = false;
  press(m, "enter");
  EXPECT_EQ(press(m, "y"),
            Reply(Command::ClearScreen, {StopAgent{opencode}, SaveState{stopped, opencode}}));
  EXPECT_EQ(m.state, stateStatus);
  EXPECT_EQ(m.agents, (std::vector<RunningAgent>{{codex}, {kRecorded}}));
  EXPECT_EQ(m.session, kRecorded);  // the last one left after it
  // Drop to Shell gets the highlighted agent's provider and model.
  press(m, "shift+tab");
  press(m, "down");
  EXPECT_EQ(press(m, "enter"), Command::Quit);
  EXPECT_EQ(m.actionToTake, Handoff::OpenShell);
  EXPECT_EQ(m.session, codex);

  // With one agent left, tab changes nothing; its stop leads to the list.
  m.agents = {{codex}};
  m.agentCursor = 0;
  m.cursor = 0;
  m.actionToTake = Handoff::None;
  EXPECT_EQ(press(m, "tab"), Command::None);
  EXPECT_EQ(m.agentCursor, 0);
  press(m, "enter");
  EXPECT_EQ(press(m, "y").runtime, Command::ClearScreen);
  EXPECT_EQ(m.state, stateProvider);
  EXPECT_TRUE(m.agents.empty());
}

// What a stop ended, and a record it could not write, are said on the next
// screen until enter is pressed.
TEST(StatusConsole, TheStopIsSaidUntilEnter) {
  EXPECT_EQ(stopNotice("claude", 4), "Stopped claude: 4 processes ended");
  EXPECT_EQ(stopNotice("codex", 1), "Stopped codex: 1 process ended");
  EXPECT_EQ(stopNotice("claude", 0), "claude had already ended");
  EXPECT_EQ(stopNotice("x\x1b[2J", 2), "Stopped the agent: 2 processes ended");
  Model m = Update(console(), Outcome(AgentStopped{"claude", 4}));
  m = Update(std::move(m), Outcome(StateSaved{false, "state.json: No space left on device"}));
  m = Update(std::move(m), Outcome(StateSaved{}));  // a later success changes nothing
  m.state = stateProvider;
  press(m, "down");
  EXPECT_EQ(m.notice, "Stopped claude: 4 processes ended");
  EXPECT_EQ(m.saveProblem, "Stop not recorded: state.json: No space left on device");
  press(m, "enter");
  EXPECT_EQ(m.notice, "");
  EXPECT_EQ(m.saveProblem, "");
}

// A stray key never ends an agent: after enter on Stop, only `y` stops;
// any other key, esc included, keeps the agent and does nothing else.
TEST(StatusConsole, StopAsksAndOnlyYStops) {
  for (const char* key : {"n", "Y", "esc", "down", "enter", "tab", "space", "ctrl+d"}) {
    Model m = console();
    press(m, "enter");
    m = Update(std::move(m), Outcome(StopSurveyed{{"bash", "claude", "node", "node"}}));
    EXPECT_EQ(m.stopProcesses, (std::vector<std::string>{"bash", "claude", "node", "node"}));
    EXPECT_EQ(press(m, key), Command::None) << key;
    EXPECT_FALSE(m.stopAsked) << key;
    EXPECT_TRUE(m.stopProcesses.empty()) << key;
    EXPECT_EQ(m.cursor, 0) << key;  // the key did nothing else
    EXPECT_EQ(m.state, stateStatus) << key;
    EXPECT_EQ(m.session, kRecorded) << key;
  }
  // A survey that comes back after the question was answered is dropped.
  Model m = console();
  m = Update(std::move(m), Outcome(StopSurveyed{{"bash"}}));
  EXPECT_TRUE(m.stopProcesses.empty());
  // q still quits, and keeps the agent.
  press(m, "enter");
  EXPECT_EQ(press(m, "q"), Command::Quit);
  EXPECT_EQ(m.actionToTake, Handoff::None);
}

// An agent in a tmux session of its own offers Attach first, highlighted
// when the console opens: enter gives the terminal to that session. Moving
// between agents keeps the option highlighted where the next one has it.
TEST(StatusConsole, ADurableAgentOffersAttachFirst) {
  SessionState durable = kRecorded;
  durable.TmuxSession = "tarnwick-claude";
  const SessionState plain{true, "openai", "gpt-5", "codex", "2026-12-17T10:00:00Z", 11};
  Model m = console();
  m.session = durable;
  m.agents = {{durable}, {plain}};
  EXPECT_EQ(consoleOptions(m),
            (std::vector<ConsoleOption>{ConsoleOption::Attach, ConsoleOption::Stop,
                                        ConsoleOption::DropToShell, ConsoleOption::SetupAnother}));
  EXPECT_EQ(consoleOptionText(m, ConsoleOption::Attach), "Attach to claude");
  for (auto [key, agent, cursor] : std::initializer_list<std::tuple<const char*, int, int>>{
           {"down", 0, 1},  // Stop
           {"tab", 1, 0},   // Stop is the first of three
           {"down", 1, 1},  // Drop to Shell
           {"tab", 0, 2},   // Drop to Shell, below Attach and Stop
           {"up", 0, 1},
           {"up", 0, 0},   // Attach
           {"tab", 1, 0},  // no Attach there: the first option
       }) {
    press(m, key);
    EXPECT_EQ(m.agentCursor, agent) << key;
    EXPECT_EQ(m.cursor, cursor) << key;
  }
  EXPECT_EQ(std::ssize(consoleOptions(m)), 3);
  press(m, "tab");  // back on Stop, the second of four
  EXPECT_EQ(m.cursor, 1);
  press(m, "up");
  EXPECT_EQ(press(m, "enter"), Command::Quit);
  EXPECT_EQ(m.actionToTake, Handoff::Attach);
  EXPECT_EQ(m.session, durable);
}

TEST(StatusConsole, QuitAndEscWriteNothing) {
  Model m = console();
  EXPECT_EQ(press(m, "esc"), Command::None);
  EXPECT_EQ(m.state, stateStatus);
  EXPECT_EQ(press(m, "q"), Command::Quit);
  EXPECT_EQ(press(m, "ctrl+c"), Command::Quit);
}

}  // namespace
}  // namespace wizard
