#include <gtest/gtest.h>

#include <optional>

#include "api_keys.hpp"
#include "rows.hpp"
#include "text.hpp"
#include "wizard/model.hpp"
#include "wizard/view.hpp"
#include "wizard_test_support.hpp"

namespace wizard {
namespace {

using namespace wizard::testing;
using tui::Command;

std::vector<std::string> compatibleIds(const Model& m) {
  std::vector<std::string> out;
  for (const catalogue::AgentInfo& a : m.compatible)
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
      auto [next, command] = Update(m, message, kNow);
      EXPECT_EQ(command, Command::None);
      EXPECT_EQ(next.state, s);
      EXPECT_EQ(next.cursor, 1);
    }
  }
}

struct QuitCase {
  State state;
  std::string key;
  bool quits;
};

void PrintTo(const QuitCase& row, std::ostream* os) {
  testing_support::printFields(os, "key", row.key, "quits", row.quits);
}

class QuitKeys : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitKeys, QuitOnlyWhenTheKeyCounts) {
  Model m = freshModel();
  m.state = GetParam().state;
  EXPECT_EQ(press(m, GetParam().key) == Command::Quit, GetParam().quits);
  EXPECT_EQ(m.actionToTake, Handoff::None);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuitKeys,
    ::testing::Values(QuitCase{stateProvider, "q", true}, QuitCase{stateProvider, "ctrl+c", true},
                      QuitCase{stateProvider, "Q", false}, QuitCase{stateProvider, "alt+q", false},
                      QuitCase{stateProvider, "qq", true},  // two keys, typed fast
                      QuitCase{stateProvider, "Qq", true}, QuitCase{stateCredentials, "qq", false},
                      QuitCase{stateModel, "q", true}, QuitCase{stateAgent, "q", true},
                      QuitCase{stateLaunch, "q", true}, QuitCase{stateStatus, "q", true},
                      QuitCase{stateStatus, "ctrl+c", true}, QuitCase{stateCredentials, "q", false},
                      QuitCase{stateCredentials, "ctrl+c", true}));

TEST(Update, QTypedIntoTheKeyField) {
  Model m = freshModel();
  m.state = stateCredentials;
  press(m, "q");
  EXPECT_EQ(m.textInput.value(), "q");
}

TEST(Update, ProviderListWrapsBothWays) {
  Model m = freshModel();
  const auto last = static_cast<std::int64_t>(m.providers.size()) - 1;
  press(m, "up");
  EXPECT_EQ(m.cursor, last);
  press(m, "down");
  EXPECT_EQ(m.cursor, 0);
  press(m, "k");
  EXPECT_EQ(m.cursor, last);
  press(m, "j");
  EXPECT_EQ(m.cursor, 0);
  EXPECT_EQ(press(m, "jj"), Command::None);  // two letters in one read: two keys
  EXPECT_EQ(m.cursor, 2);
  EXPECT_EQ(press(m, "enter"), Command::ClearScreen);  // the key, to the next step
  m = freshModel();
  // Text that spells a key's name acts as no key: nothing moves.
  for (const char* text : {"enter", "down", "up", "ctrl+c", "esc"}) {
    const UpdateResult after = Update(m, tui::Key::characters(text), kNow);
    EXPECT_EQ(after.reply, Command::None) << text;
    EXPECT_EQ(after.model.state, stateProvider) << text;
    EXPECT_EQ(after.model.cursor, 0) << text;
    EXPECT_EQ(after.model.session, m.session) << text;
  }
}

struct EscCase {
  State from;
  std::string provider;
  std::optional<std::string> stored;  // the provider's entry in the secrets
  State to;
  std::string field;    // the key field's value afterwards
  std::int64_t cursor;  // the highlighted row afterwards
};

void PrintTo(const EscCase& row, std::ostream* os) {
  testing_support::printFields(os, "provider", row.provider, "stored", row.stored, "field",
                               row.field);
}

class Esc : public ::testing::TestWithParam<EscCase> {};

// esc goes back one step and never touches the session, the offered agents
// or the message; the list it returns to highlights what was chosen there
// (the provider, the agent; the model "m" is on no list, and the cursor
// stays); only the way back into the key step fills the field, with the
// stored key even when it is empty.
TEST_P(Esc, GoesBackOneStepKeepingEverythingElse) {
  const EscCase& c = GetParam();
  Model m = freshModel();
  m.state = c.from;
  m.cursor = 2;
  m.session = {false, c.provider, "m", "opencode", "", 0};
  m.compatible = {catalogue::agent(catalogue::AgentId::OpenCode),
                  catalogue::agent(catalogue::AgentId::Claude),
                  catalogue::agent(catalogue::AgentId::Shell)};
  m.credsValidMsg = "Error: old";
  if (c.stored)
    m.secrets[c.provider] = *c.stored;
  m.textInput.setValue("typed");
  const Model before = m;
  EXPECT_EQ(press(m, "esc"), Command::None);
  EXPECT_EQ(m.state, c.to);
  EXPECT_EQ(m.textInput.value(), c.field);
  EXPECT_EQ(m.cursor, c.cursor);
  EXPECT_EQ(m.session, before.session);
  EXPECT_EQ(m.compatible.size(), 3u);
  EXPECT_EQ(m.credsValidMsg, "Error: old");
  EXPECT_EQ(m.actionToTake, Handoff::None);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Esc,
    ::testing::Values(
        EscCase{stateStatus, "openrouter", {}, stateStatus, "typed", 2},
        EscCase{stateProvider, "openrouter", {}, stateProvider, "typed", 2},
        EscCase{stateCredentials, "openrouter", "sk-or-v1-abc", stateProvider, "typed", 0},
        EscCase{stateCredentials, "openai", "sk-abc", stateProvider, "typed", 3},
        EscCase{stateModel, "openrouter", "sk-or-v1-abc", stateCredentials, "sk-or-v1-abc", 2},
        EscCase{stateModel, "gemini", {}, stateCredentials, "typed", 2},
        EscCase{stateModel, "gemini", "", stateCredentials, "", 2},
        EscCase{stateModel, "tarnwick", {}, stateProvider, "typed", 4},
        EscCase{stateAgent, "openrouter", {}, stateModel, "typed", 2},
        EscCase{stateLaunch, "openrouter", {}, stateAgent, "typed", 0}));

struct WalkCase {
  std::string provider;
  std::string model;
  std::vector<std::string> agents;
};

void PrintTo(const WalkCase& row, std::ostream* os) {
  testing_support::printFields(os, "provider", row.provider, "model", row.model, "agents",
                               row.agents);
}

class Walks : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walks, OfferTheFittingAgentsThenTheShell) {
  Model m = freshModel();
  m.secrets = {{"openrouter", "sk-or-v1-x"},
               {"anthropic", "sk-ant-x"},
               {"gemini", "AIza"},
               {"openai", "sk-x"}};
  EXPECT_EQ(choose(m, GetParam().provider), Command::ClearScreen);
  if (m.state == stateCredentials) {
    m.state = stateModel;  // the key step is driven by its own tests
  }
  ASSERT_EQ(m.state, stateModel);
  // The agent list opens and asks for a fresh look at what is installed.
  EXPECT_EQ(choose(m, GetParam().model), Reply(Command::ClearScreen, {LookForAgents{}}));
  EXPECT_EQ(m.state, stateAgent);
  EXPECT_EQ(m.cursor, 0);
  // These agents in this order, then the shell last.
  EXPECT_EQ(compatibleIds(m), GetParam().agents);
}

// The agents each walk offers, a row each in the order offered; the shell
// follows them on every walk. A new agent adds rows, never changes one.
const struct {
  const char* provider;
  const char* model;
  const char* agent;
} kOffers[] = {
    {"openai", "gpt-5.3-codex", "opencode"},
    {"openai", "gpt-5.3-codex", "codex"},
    {"openai", "o4-mini", "opencode"},
    {"openai", "o4-mini", "codex"},
    {"gemini", "gemini-3-flash-preview", "opencode"},
    {"anthropic", "claude-3.7-sonnet", "opencode"},
    {"anthropic", "claude-3.7-sonnet", "claude"},
    {"openrouter", "openai/gpt-5.3-codex", "opencode"},
    {"openrouter", "openai/gpt-5.3-codex", "claude"},
    {"openrouter", "openai/gpt-5.3-codex", "codex"},
    {"tarnwick", "haiku-4.5", "opencode"},
    {"tarnwick", "haiku-4.5", "claude"},
    {"tarnwick", "o3-mini", "opencode"},
    {"tarnwick", "o3-mini", "claude"},
    {"tarnwick", "o3-mini", "codex"},
};

std::vector<WalkCase> walks() {
  std::vector<WalkCase> out;
  for (const auto& offer : kOffers) {
    if (out.empty() || out.back().provider != offer.provider || out.back().model != offer.model)
      out.push_back({offer.provider, offer.model, {}});
    out.back().agents.push_back(offer.agent);
  }
  for (WalkCase& walk : out)
    walk.agents.push_back("shell");
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, Walks, ::testing::ValuesIn(walks()));

// Entering the key step, chosen or back from the models: the field holds
// the stored key (and the first text typed replaces it), or, chosen, starts
// empty; a choice clears an old message.
TEST(Update, TheKeyStepOpensWithTheStoredKey) {
  const struct {
    const char* name;
    std::optional<std::string> stored;
    bool back;          // esc from the model list rather than a choice
    std::string field;  // then "x" is typed
    std::string typed;
  } cases[] = {
      {"chosen, a key stored", "sk-ant-stored", false, "sk-ant-stored", "x"},
      {"chosen, an empty key stored", "", false, "", "x"},
      {"chosen, nothing stored", std::nullopt, false, "", "x"},
      {"back, a key stored", "sk-ant-stored", true, "sk-ant-stored", "x"},
      {"back, an empty key stored", "", true, "", "x"},
      {"back, nothing stored", std::nullopt, true, "typed before", "typed beforex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Model m = freshModel();
    m.textInput.setValue("typed before");
    m.credsValidMsg = "Error: old";
    if (c.stored)
      m.secrets["anthropic"] = *c.stored;
    if (c.back) {
      m.session.Provider = "anthropic";
      m.state = stateModel;
      EXPECT_EQ(press(m, "esc"), Command::None);
    } else {
      EXPECT_EQ(choose(m, "anthropic"), Command::ClearScreen);
      EXPECT_TRUE(m.credsValidMsg.empty());
    }
    EXPECT_EQ(m.state, stateCredentials);
    EXPECT_EQ(m.session.Provider, "anthropic");
    EXPECT_EQ(m.textInput.value(), c.field);
    press(m, "x");
    EXPECT_EQ(m.textInput.value(), c.typed);
  }
}

TEST(Update, ManagedProviderSkipsTheKeyAndEscReturnsToProviders) {
  Model m = freshModel();
  choose(m, "tarnwick");
  EXPECT_EQ(m.state, stateModel);
  EXPECT_EQ(m.session.Provider, "tarnwick");
  EXPECT_EQ(press(m, "esc"), Command::None);
  EXPECT_EQ(m.state, stateProvider);
}

// Going back highlights, on every list, what was chosen there, by name:
// a habitual enter chooses it again, never a row the user did not choose.
TEST(Update, GoingBackHighlightsWhatWasChosen) {
  const auto highlighted = [](const Model& m) -> std::string {
    const std::size_t row = static_cast<std::size_t>(m.cursor);
    switch (m.state) {
      case stateProvider:
        return m.providers[row].ID;
      case stateModel:
        return getProviderInfo(m).Models[row];
      case stateAgent:
        return m.compatible[row].get().ID;
      default:
        return "";
    }
  };
  const struct {
    const char* provider;
    const char* model;
    const char* agent;
  } walks[] = {{"openrouter", "google/gemini-3.1-pro-preview", "claude"},
               {"tarnwick", "gpt-5.3-codex", "codex"},
               {"openai", "o4-mini", "shell"}};
  for (const auto& w : walks) {
    SCOPED_TRACE(w.model);
    Model m = freshModel();
    m.secrets = {{"openrouter", testing_support::fullKey("sk-or-v1-abc")},
                 {"openai", testing_support::fullKey("sk-abc")}};
    choose(m, w.provider);
    if (m.state == stateCredentials)
      press(m, "enter");
    choose(m, w.model);
    choose(m, w.agent);
    ASSERT_EQ(m.state, stateLaunch);
    const SessionState before = m.session;
    const std::size_t offered = m.compatible.size();
    press(m, "esc");
    EXPECT_EQ(highlighted(m), w.agent);
    press(m, "down");  // moved away: going back still lands on the choice
    press(m, "esc");
    EXPECT_EQ(highlighted(m), w.model);
    press(m, "esc");
    if (m.state == stateCredentials)
      press(m, "esc");
    EXPECT_EQ(highlighted(m), w.provider);
    EXPECT_EQ(m.session, before);
    EXPECT_EQ(m.compatible.size(), offered);
    // Within a list the keys act as they always do.
    press(m, "down");
    EXPECT_NE(highlighted(m), w.provider);
  }
}

// Characters that arrive in one read outside a paste are the keys they are
// on the lists and the console (a slow link, key repeat, a macro), and
// text in the key field; a paste is never a key.
TEST(Update, KeysTypedFastAreKeys) {
  Model m = freshModel();
  EXPECT_EQ(press(m, "jjj"), Command::None);
  EXPECT_EQ(m.cursor, 3);
  press(m, "kj");
  EXPECT_EQ(m.cursor, 3);
  // "jjq": two moves, then the quit; what follows a quit is not read.
  EXPECT_EQ(press(m, "jqj"), Command::Quit);
  EXPECT_EQ(m.cursor, 4);
  // Letters that spell a key's name are no key: "up" is u, then p.
  m = Update(freshModel(), tui::Key::characters("up"), kNow).model;
  EXPECT_EQ(m.cursor, 0);
  // A bracketed paste of "jjq" on the list: text, nothing at all.
  auto [pasted, reply] = Update(freshModel(), tui::Key::pasted("jjq"), kNow);
  EXPECT_EQ(reply, Command::None);
  EXPECT_EQ(pasted.cursor, 0);
  // In the key field: text, as typed.
  m = freshModel();
  choose(m, "openrouter");
  press(m, "sk-or-jjq");
  EXPECT_EQ(m.textInput.value(), "sk-or-jjq");
  EXPECT_EQ(m.state, stateCredentials);
  // On the console: the options, one key each.
  m = freshModel();
  m.state = stateStatus;
  m.agents = {{{true, "openrouter", "m", "claude", "2025-01-02T03:04:05Z", 42}}};
  m.session = m.agents[0].session;
  press(m, "jj");
  EXPECT_EQ(m.cursor, 2);
}

// After any esc, the list shown has its highlighted row: a cursor beyond a
// shorter list lands on its last row, and up and down move it at once.
TEST(Update, AfterEscTheListShowsItsHighlightedRow) {
  for (State from : {stateCredentials, stateModel, stateAgent, stateLaunch}) {
    for (std::int64_t cursor = 0; cursor < 16; ++cursor) {
      Model m = freshModel();
      m.secrets["openrouter"] = "sk-or-v1-abc";
      m.session = {false, "openrouter", "openai/gpt-5.3-codex", "codex", "", 0};
      m.compatible = {catalogue::agent(catalogue::AgentId::Codex),
                      catalogue::agent(catalogue::AgentId::Shell)};
      m.state = from;
      m.cursor = cursor;
      press(m, "esc");
      if (m.state == stateCredentials)
        press(m, "esc");
      const std::string screen =
          testing_support::stripEscapes(View(m, makeTheme({tui::ColorProfile::NoColor, false})));
      EXPECT_NE(screen.find("●  "), std::string::npos) << from << " " << cursor << "\n" << screen;
      const std::int64_t before = m.cursor;
      press(m, "k");
      EXPECT_NE(m.cursor, before) << from << " " << cursor;  // it moved, and is shown
      EXPECT_NE(
          testing_support::stripEscapes(View(m, makeTheme({tui::ColorProfile::NoColor, false})))
              .find("●  "),
          std::string::npos);
    }
  }
  // The fourteen models, then back to the five providers: the provider
  // chosen, not the row number the models had.
  Model m = freshModel();
  m.secrets["openrouter"] = "sk-or-v1-abc";
  m.session.Provider = "openrouter";
  m.state = stateModel;
  m.cursor = 13;
  press(m, "esc");
  press(m, "esc");
  ASSERT_EQ(m.state, stateProvider);
  EXPECT_EQ(press(m, "enter"), Command::ClearScreen);
  EXPECT_EQ(m.session.Provider, "openrouter");
}

TEST(Update, ConfirmingSetsTheAction) {
  for (bool shell : {false, true}) {
    Model m = freshModel();
    choose(m, "tarnwick");
    choose(m, "claude-sonnet-4.6");
    choose(m, shell ? "shell" : "claude");
    ASSERT_EQ(m.state, stateLaunch);
    EXPECT_EQ(m.session.Agent, shell ? "shell" : "claude");
    EXPECT_EQ(press(m, "down"), Command::None);
    EXPECT_EQ(press(m, "enter"), Command::Quit);
    EXPECT_EQ(m.actionToTake, shell ? Handoff::OpenShell : Handoff::LaunchAgent);
    EXPECT_EQ(m.session.IsRunning, !shell);
    EXPECT_EQ(m.session.StartedAt, "2025-01-02T03:04:05+01:00");  // the time Update was given
  }
}

TEST(Update, AgentEnterKeepsTheCursor) {
  Model m = freshModel();
  choose(m, "tarnwick");
  choose(m, "gpt-5.3-codex");
  choose(m, "codex");
  const int row = static_cast<int>(m.cursor);
  EXPECT_EQ(m.state, stateLaunch);
  EXPECT_EQ(m.session.Agent, "codex");
  EXPECT_EQ(m.compatible[row].get().ID, "codex");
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

namespace wizard {
namespace {

// The app reads the clock only where Update says it does: for every other
// message Update's answer is the same at any time.
TEST(Update, WhereTheClockIsNotReadItChangesNothing) {
  const std::vector<tui::Message> messages = {
      testing_support::key("enter"), testing_support::key("esc"), testing_support::key("down"),
      testing_support::key("q"),     testing_support::key("x"),   tui::WindowSize{80, 24}};
  const store::LocalTime other{946684800, -7200};  // 2000-01-01, two hours west
  int unread = 0;
  for (State s :
       {stateStatus, stateProvider, stateCredentials, stateModel, stateAgent, stateLaunch}) {
    Model m = freshModel();
    m.state = s;
    m.session = {true, "openai", "o1", "codex", "", 1};
    m.secrets["openai"] = "sk-x";
    m.compatible = {catalogue::agent(catalogue::AgentId::Codex)};
    for (const tui::Message& message : messages) {
      if (readsClock(m, message))
        continue;
      ++unread;
      const UpdateResult a = Update(m, message, kNow);
      const UpdateResult b = Update(m, message, other);
      EXPECT_EQ(a.model.session, b.model.session) << s;
      EXPECT_EQ(a.model.state, b.model.state) << s;
      EXPECT_EQ(a.reply, b.reply) << s;
    }
  }
  EXPECT_GT(unread, 0);
  // The confirmation does read it: the time recorded is the one given.
  Model m = freshModel();
  m.state = stateLaunch;
  m.session = {false, "openai", "o1", "codex", "", 0};
  ASSERT_TRUE(readsClock(m, testing_support::key("enter")));
  EXPECT_NE(Update(m, testing_support::key("enter"), kNow).model.session.StartedAt,
            Update(m, testing_support::key("enter"), other).model.session.StartedAt);
}

}  // namespace
}  // namespace wizard

namespace wizard {
namespace {

// A paste is text: it goes into the key field whatever it spells, and
// changes nothing anywhere else.
TEST(Update, APasteIsNeverACommand) {
  for (State s : {stateStatus, stateProvider, stateModel, stateAgent, stateLaunch}) {
    for (const char* text : {"q", "enter", "j", "esc"}) {
      Model m = freshModel();
      m.state = s;
      auto [next, command] = Update(m, tui::Key::pasted(text), kNow);
      EXPECT_EQ(command, tui::Command::None) << s << text;
      EXPECT_EQ(next.state, s);
      EXPECT_EQ(next.cursor, 0);
    }
  }
  Model m = freshModel();
  m.state = stateCredentials;
  m.session.Provider = "openai";
  for (const char* text : {"enter", "home", "q"}) {
    auto [next, command] = Update(std::move(m), tui::Key::pasted(text), kNow);
    m = std::move(next);
    EXPECT_EQ(command, tui::Command::None);
  }
  EXPECT_EQ(m.textInput.value(), "enterhomeq");
  EXPECT_EQ(m.state, stateCredentials);
}

}  // namespace
}  // namespace wizard
