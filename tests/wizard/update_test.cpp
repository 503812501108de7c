#include <gtest/gtest.h>

#include <regex>

#include "wizard/model.hpp"
#include "wizard_test_support.hpp"

namespace wizard {
namespace {

using namespace wizard::testing;
using tui::Command;

std::vector<std::string> compatibleIds(const Model& m) {
  std::vector<std::string> out;
  for (const auto& a : m.compatible)
    out.push_back(a.ID);
  return out;
}

TEST(Update, NonKeyMessagesChangeNothingInAnyState) {
  for (State s :
       {stateStatus, stateProvider, stateCredentials, stateModel, stateAgent, stateLaunch}) {
    Model m = freshModel();
    m.state = s;
    m.cursor = 1;
    for (const tui::Message& message :
         {tui::Message(tui::WindowSize{80, 24}), tui::Message(tui::UnknownInput{"\x1b[99~"})}) {
      auto [next, command] = Update(m, message);
      EXPECT_EQ(command, Command::None);
      EXPECT_EQ(next.state, s);
      EXPECT_EQ(next.cursor, 1);
    }
  }
}

struct QuitCase {
  State state;
  std::string bytes;
  bool quits;
};

class QuitKeys : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitKeys, QuitOnlyWhenTheKeyCounts) {
  Model m = freshModel();
  m.state = GetParam().state;
  EXPECT_EQ(feed(m, GetParam().bytes) == Command::Quit, GetParam().quits);
  EXPECT_TRUE(m.actionToTake.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuitKeys,
    ::testing::Values(QuitCase{stateProvider, "q", true}, QuitCase{stateProvider, "\x03", true},
                      QuitCase{stateProvider, "Q", false}, QuitCase{stateProvider, "\x1bq", false},
                      QuitCase{stateProvider, "qq", false}, QuitCase{stateModel, "q", true},
                      QuitCase{stateAgent, "q", true}, QuitCase{stateLaunch, "q", true},
                      QuitCase{stateStatus, "q", true}, QuitCase{stateStatus, "\x03", true},
                      QuitCase{stateCredentials, "q", false},
                      QuitCase{stateCredentials, "\x03", true}));

TEST(Update, QTypedIntoTheKeyField) {
  Model m = freshModel();
  m.state = stateCredentials;
  feed(m, "q");
  EXPECT_EQ(m.textInput.value(), "q");
}

TEST(Update, ProviderListWrapsBothWays) {
  Model m = freshModel();
  feed(m, kUp);
  EXPECT_EQ(m.cursor, 4);
  feed(m, kDown);
  EXPECT_EQ(m.cursor, 0);
  feed(m, "k");
  EXPECT_EQ(m.cursor, 4);
  feed(m, "j");
  EXPECT_EQ(m.cursor, 0);
  EXPECT_EQ(feed(m, "jj"), Command::None);  // two letters in one read name nothing
  EXPECT_EQ(m.cursor, 0);
}

TEST(Update, EscInProviderListAndStatusChangesNothing) {
  for (State s : {stateProvider, stateStatus}) {
    Model m = freshModel();
    m.state = s;
    m.cursor = 2;
    EXPECT_EQ(feed(m, kEsc), Command::None);
    EXPECT_EQ(m.state, s);
    EXPECT_EQ(m.cursor, 2);
  }
}

struct WalkCase {
  int provider;
  int model;
  std::vector<std::string> agents;
};

class Walks : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walks, OfferTheFittingAgentsThenTheShell) {
  Model m = freshModel();
  m.secrets = {{"openrouter", "sk-or-v1-x"},
               {"anthropic", "sk-ant-x"},
               {"gemini", "AIza"},
               {"openai", "sk-x"}};
  EXPECT_EQ(pick(m, GetParam().provider), Command::ClearScreen);
  if (m.state == stateCredentials) {
    m.state = stateModel;  // the key step is driven by its own tests
  }
  ASSERT_EQ(m.state, stateModel);
  EXPECT_EQ(pick(m, GetParam().model), Command::ClearScreen);
  EXPECT_EQ(m.state, stateAgent);
  EXPECT_EQ(m.cursor, 0);
  EXPECT_EQ(compatibleIds(m), GetParam().agents);
}

INSTANTIATE_TEST_SUITE_P(Table, Walks,
                         ::testing::Values(WalkCase{3, 0, {"opencode", "codex", "shell"}},
                                           WalkCase{3, 4, {"opencode", "codex", "shell"}},
                                           WalkCase{2, 1, {"opencode", "shell"}},
                                           WalkCase{1, 3, {"opencode", "claude", "shell"}},
                                           WalkCase{0, 3, {"opencode", "claude", "codex", "shell"}},
                                           WalkCase{4, 2, {"opencode", "claude", "shell"}},
                                           WalkCase{
                                               4, 5, {"opencode", "claude", "codex", "shell"}}));

TEST(Update, EnterOnAProviderWithAStoredKeyFillsTheField) {
  Model m = freshModel();
  m.secrets["anthropic"] = "sk-ant-stored";
  m.credsValidMsg = "Error: old";
  EXPECT_EQ(pick(m, 1), Command::ClearScreen);
  EXPECT_EQ(m.state, stateCredentials);
  EXPECT_EQ(m.session.Provider, "anthropic");
  EXPECT_EQ(m.textInput.value(), "sk-ant-stored");
  EXPECT_TRUE(m.credsValidMsg.empty());
}

TEST(Update, EnterWithoutOrWithEmptyStoredKeyEmptiesTheField) {
  for (bool storedEmpty : {false, true}) {
    Model m = freshModel();
    m.textInput.setValue("typed before");
    if (storedEmpty)
      m.secrets["openai"] = "";
    m.credsValidMsg = "Error: old";
    pick(m, 3);
    EXPECT_EQ(m.state, stateCredentials);
    EXPECT_EQ(m.textInput.value(), "");
    EXPECT_EQ(m.textInput.cursor(), 0);
    EXPECT_TRUE(m.credsValidMsg.empty());
  }
}

TEST(Update, ManagedProviderSkipsTheKeyAndEscReturnsToProviders) {
  Model m = freshModel();
  pick(m, 4);
  EXPECT_EQ(m.state, stateModel);
  EXPECT_EQ(m.session.Provider, "tarnwick");
  EXPECT_EQ(feed(m, kEsc), Command::None);
  EXPECT_EQ(m.state, stateProvider);
}

TEST(Update, EscFromModelsReturnsToTheKeyStepWithTheStoredKey) {
  Model m = freshModel();
  m.session.Provider = "openrouter";
  m.secrets["openrouter"] = "sk-or-v1-abc";
  m.state = stateModel;
  m.cursor = 6;
  EXPECT_EQ(feed(m, kEsc), Command::None);
  EXPECT_EQ(m.state, stateCredentials);
  EXPECT_EQ(m.textInput.value(), "sk-or-v1-abc");
  EXPECT_EQ(m.cursor, 6);
}

TEST(Update, EscFromModelsWithoutAStoredKeyKeepsTheField) {
  Model m = freshModel();
  m.session.Provider = "gemini";
  m.textInput.setValue("kept");
  m.state = stateModel;
  feed(m, kEsc);
  EXPECT_EQ(m.textInput.value(), "kept");
  m.state = stateModel;
  m.secrets["gemini"] = "";
  feed(m, kEsc);
  EXPECT_EQ(m.textInput.value(), "");  // an empty entry is set too
}

TEST(Update, EscKeepsTheCursorAndTheSession) {
  Model m = freshModel();
  pick(m, 4);  // managed provider
  pick(m, 3);  // gpt-5.3-codex: four agents
  feed(m, kDown);
  feed(m, kDown);  // third agent
  const SessionState before = m.session;
  feed(m, kEsc);
  EXPECT_EQ(m.state, stateModel);
  EXPECT_EQ(m.cursor, 2);
  EXPECT_EQ(m.session, before);
  EXPECT_EQ(m.compatible.size(), 4u);
}

TEST(Update, EnterBeyondAShorterListStaysInsideIt) {
  Model m = freshModel();
  m.secrets["openrouter"] = "sk-or-v1-abc";
  m.session.Provider = "openrouter";
  m.state = stateModel;
  m.cursor = 13;
  feed(m, kEsc);
  feed(m, kEsc);
  ASSERT_EQ(m.state, stateProvider);
  ASSERT_EQ(m.cursor, 13);
  feed(m, "k");
  EXPECT_EQ(m.cursor, 12);
  EXPECT_EQ(feed(m, kEnter), Command::ClearScreen);
  EXPECT_EQ(m.session.Provider, "tarnwick");  // the last row
  m = freshModel();
  m.cursor = 13;
  feed(m, "j");
  EXPECT_EQ(m.cursor, 0);
}

TEST(Update, ConfirmingSetsTheAction) {
  const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))");
  for (bool shell : {false, true}) {
    Model m = freshModel();
    pick(m, 4);
    pick(m, 0);
    pick(m, shell ? 2 : 1);  // opencode, claude, shell
    ASSERT_EQ(m.state, stateLaunch);
    EXPECT_EQ(m.session.Agent, shell ? "shell" : "claude");
    EXPECT_EQ(feed(m, kDown), Command::None);
    EXPECT_EQ(feed(m, kEnter), Command::Quit);
    EXPECT_EQ(m.actionToTake, shell ? "shell" : "agent");
    EXPECT_EQ(m.session.IsRunning, !shell);
    EXPECT_TRUE(std::regex_match(m.session.StartedAt, rfc3339)) << m.session.StartedAt;
  }
}

TEST(Update, EscFromLaunchAndAgentGoesBackOneStep) {
  Model m = freshModel();
  pick(m, 4);
  pick(m, 0);
  pick(m, 0);
  EXPECT_EQ(feed(m, kEsc), Command::None);
  EXPECT_EQ(m.state, stateAgent);
  EXPECT_EQ(feed(m, kEsc), Command::None);
  EXPECT_EQ(m.state, stateModel);
  EXPECT_TRUE(m.actionToTake.empty());
}

TEST(Update, AgentEnterKeepsTheCursor) {
  Model m = freshModel();
  pick(m, 4);
  pick(m, 3);
  pick(m, 2);
  EXPECT_EQ(m.state, stateLaunch);
  EXPECT_EQ(m.session.Agent, "codex");
  EXPECT_EQ(m.cursor, 2);
}

TEST(GetProviderInfo, FallsBackToTheFirstProvider) {
  Model m = freshModel();
  m.session.Provider = "nobody";
  EXPECT_EQ(getProviderInfo(m).ID, "openrouter");
  m.session.Provider = "gemini";
  EXPECT_EQ(getProviderInfo(m).ID, "gemini");
}

}  // namespace
}  // namespace wizard
