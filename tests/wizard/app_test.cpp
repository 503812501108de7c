// The app as the runtime drives it: Update's answers carried out between
// messages.
#include "wizard/app.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>

#include "api_keys.hpp"
#include "keys.hpp"
#include "planted.hpp"
#include "store/store.hpp"
#include "temp_dir.hpp"
#include "wizard_test_support.hpp"

namespace wizard {
namespace {

using namespace wizard::testing;

// The agent list looks for the agents each time it opens: one installed
// while the wizard was open is no longer marked.
TEST(App, TheAgentListLooksForTheAgentsEachTimeItOpens) {
  int looks = 0;
  std::vector<catalogue::AgentId> missing = {catalogue::AgentId::Codex};
  Model start = freshModel();
  start.state = stateModel;
  start.session.Provider = "openai";
  WizardApp app(std::move(start), makeTheme({tui::ColorProfile::NoColor, false}), false, [&] {
    ++looks;
    return missing;
  });
  app.update(testing_support::key("enter"));
  EXPECT_EQ(looks, 1);
  EXPECT_NE(app.view().find("Codex CLI (not installed)"), std::string::npos) << app.view();

  missing.clear();  // installed in another terminal
  app.update(testing_support::key("esc"));
  EXPECT_EQ(looks, 1);
  app.update(testing_support::key("enter"));
  EXPECT_EQ(looks, 2);
  EXPECT_EQ(app.view().find("(not installed)"), std::string::npos) << app.view();
}

// A key that cannot be stored comes back to the key step, which says why;
// the key stays in use for this launch and enter goes on.
TEST(App, AKeyThatCannotBeStoredIsSaidAndStillUsed) {
  const testing_support::TempDir home;
  Model start = freshModel();
  start.configDir = store::openConfigDir(home.str());
  std::filesystem::create_directory(start.configDir + "/secrets.json");
  start.state = stateCredentials;
  start.session.Provider = "openai";
  WizardApp app(std::move(start), makeTheme({tui::ColorProfile::NoColor, false}));
  app.update(tui::Key::characters(testing_support::fullKey("sk-abc")));
  app.update(testing_support::key("enter"));
  EXPECT_NE(app.view().find("Key not saved: secrets.json is not a regular file"), std::string::npos)
      << app.view();
  app.update(testing_support::key("enter"));
  EXPECT_NE(app.view().find("Step 2: Choose Model (OpenAI)"), std::string::npos) << app.view();
  const Model end = app.takeModel();
  EXPECT_EQ(end.secrets.at("openai"), testing_support::fullKey("sk-abc"));
}

// Stop from the console: the agent is asked to end, then the record says
// it no longer runs, the rest of it as it was.
TEST(App, StopEndsTheAgentAndThenRecordsIt) {
  const testing_support::TempDir home;
  const testing_support::TempDir noTools;  // no tmux to find
  const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", noTools.str().c_str(), 1);
  std::string startedAt;
  const pid_t agent = testing_support::plant(
      {"/bin/sleep", "1000"}, {.env = {}, .ownGroup = true, .marked = true, .startedAt = {}},
      &startedAt);
  const SessionState recorded{true, "openai", "o1", "codex", startedAt, agent};
  Model start = freshModel();
  start.configDir = store::openConfigDir(home.str());
  ASSERT_TRUE(store::saveState(start.configDir, recorded));
  start.state = stateStatus;
  start.session = recorded;
  WizardApp app(std::move(start), makeTheme({tui::ColorProfile::NoColor, false}));
  app.update(testing_support::key("enter"));  // Stop Current Agent, which asks first
  EXPECT_EQ(kill(agent, 0), 0);
  app.update(testing_support::key("y"));
  setenv("PATH", savedPath.c_str(), 1);
  int status = 0;
  const bool ended = testing_support::waitUntilTrue(
      [&] { return waitpid(agent, &status, WNOHANG) == agent; }, std::chrono::seconds(30));
  if (!ended) {
    kill(agent, SIGKILL);
    waitpid(agent, nullptr, 0);
  }
  EXPECT_TRUE(ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  SessionState saved;
  ASSERT_TRUE(store::loadState(app.takeModel().configDir, saved));
  SessionState expected = recorded;
  expected.IsRunning = false;
  EXPECT_EQ(saved, expected);
}

}  // namespace
}  // namespace wizard
