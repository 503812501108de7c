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
  m.insideAgentTree = c.insideAgentTree;
  for (int i = 0; i < c.option; ++i)
    press(m, "down");
  const Reply reply = press(m, "enter");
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

TEST(StatusConsole, QuitAndEscWriteNothing) {
  Model m = console();
  EXPECT_EQ(press(m, "esc"), Command::None);
  EXPECT_EQ(m.state, stateStatus);
  EXPECT_EQ(press(m, "q"), Command::Quit);
  EXPECT_EQ(press(m, "ctrl+c"), Command::Quit);
}

}  // namespace
}  // namespace wizard
