// The status console's keys against real files and real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "store/files.hpp"
#include "store/json_decode.hpp"
#include "store/store.hpp"
#include "temp_dir.hpp"
#include "wizard_test_support.hpp"

namespace wizard {
namespace {

using namespace wizard::testing;
using testing_support::TempDir;
using tui::Command;

class StatusConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    // tmux is not found, like on a machine without it: every failure of it is ignored.
    savedPath_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", emptyBin_.str().c_str(), 1);
    model_ = freshModel();
    model_.configDir = store::openConfigDir(home_.str());
    model_.state = stateStatus;
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }

  void recordChild() {
    child_ = fork();
    if (child_ == 0) {
      for (;;)
        pause();
    }
    model_.session = {true, "openrouter", "m", "claude", nowRfc3339(), child_};
    store::saveState(model_.configDir, model_.session);
  }

  std::optional<SessionState> stored() const {
    const auto text = store::readWholeFile(model_.configDir + "/state.json");
    if (!text)
      return std::nullopt;
    SessionState s;
    store::decodeState(*text, s);
    return s;
  }

  TempDir home_;
  TempDir emptyBin_;
  std::string savedPath_;
  Model model_;
  pid_t child_ = -1;
};

TEST_F(StatusConsole, NavigationWrapsOverThreeOptions) {
  feed(model_, kDown);
  feed(model_, "j");
  EXPECT_EQ(model_.cursor, 2);
  feed(model_, kDown);
  EXPECT_EQ(model_.cursor, 0);
  feed(model_, "k");
  EXPECT_EQ(model_.cursor, 2);
  feed(model_, kUp);
  EXPECT_EQ(model_.cursor, 1);
  EXPECT_EQ(feed(model_, "x"), Command::None);
  EXPECT_EQ(model_.state, stateStatus);
}

TEST_F(StatusConsole, StopKillsTheAgentRewritesTheRecordAndShowsProviders) {
  recordChild();
  EXPECT_EQ(feed(model_, kEnter), Command::ClearScreen);
  int status = 0;
  ASSERT_EQ(waitpid(child_, &status, 0), child_);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  child_ = -1;
  EXPECT_EQ(model_.state, stateProvider);
  EXPECT_EQ(model_.cursor, 0);
  EXPECT_FALSE(model_.session.IsRunning);
  auto s = stored();
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->IsRunning);
  EXPECT_EQ(s->Agent, "claude");
}

TEST_F(StatusConsole, StopWhenTheProcessEndedStillRewritesTheRecord) {
  recordChild();
  kill(child_, SIGKILL);
  waitpid(child_, nullptr, 0);
  child_ = -1;
  EXPECT_EQ(feed(model_, kEnter), Command::ClearScreen);
  EXPECT_EQ(model_.state, stateProvider);
  ASSERT_TRUE(stored());
  EXPECT_FALSE(stored()->IsRunning);
}

TEST_F(StatusConsole, DropToShellQuitsWithoutWriting) {
  recordChild();
  const auto before = store::readWholeFile(model_.configDir + "/state.json");
  feed(model_, kDown);
  EXPECT_EQ(feed(model_, kEnter), Command::Quit);
  EXPECT_EQ(model_.actionToTake, "shell");
  EXPECT_TRUE(model_.session.IsRunning);
  EXPECT_EQ(store::readWholeFile(model_.configDir + "/state.json"), before);
  EXPECT_EQ(kill(child_, 0), 0);
}

TEST_F(StatusConsole, SetupAnotherLeavesTheAgentRunning) {
  recordChild();
  feed(model_, kUp);
  EXPECT_EQ(feed(model_, kEnter), Command::ClearScreen);
  EXPECT_EQ(model_.state, stateProvider);
  EXPECT_EQ(model_.cursor, 0);
  EXPECT_EQ(kill(child_, 0), 0);
  ASSERT_TRUE(stored());
  EXPECT_FALSE(stored()->IsRunning);
}

TEST_F(StatusConsole, QuitLeavesTheRecordAlone) {
  recordChild();
  const auto before = store::readWholeFile(model_.configDir + "/state.json");
  EXPECT_EQ(feed(model_, "q"), Command::Quit);
  EXPECT_EQ(feed(model_, kEsc), Command::None);
  EXPECT_EQ(model_.state, stateStatus);
  EXPECT_EQ(store::readWholeFile(model_.configDir + "/state.json"), before);
}

}  // namespace
}  // namespace wizard
