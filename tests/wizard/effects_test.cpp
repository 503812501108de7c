// The effects carried out against real files and real processes.
#include "wizard/effects.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "store/files.hpp"
#include "store/json_decode.hpp"
#include "store/store.hpp"
#include "store/timestamp.hpp"
#include "temp_dir.hpp"

namespace wizard {
namespace {

using testing_support::TempDir;

class Effects : public ::testing::Test {
 protected:
  void SetUp() override {
    // tmux is not found, like on a machine without it: every failure of it is ignored.
    savedPath_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", emptyBin_.str().c_str(), 1);
    configDir_ = store::openConfigDir(home_.str());
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }

  store::SessionState recordChild() {
    child_ = fork();
    if (child_ == 0) {
      for (;;)
        pause();
    }
    return {true,  "openrouter", "m", "claude", store::formatRfc3339(store::currentLocalTime()),
            child_};
  }

  TempDir home_;
  TempDir emptyBin_;
  std::string savedPath_;
  std::string configDir_;
  pid_t child_ = -1;
};

TEST_F(Effects, StopAgentKillsTheRecordedProcess) {
  carryOut(StopAgent{recordChild()}, configDir_);
  int status = 0;
  ASSERT_EQ(waitpid(child_, &status, 0), child_);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  child_ = -1;
}

TEST_F(Effects, StopAgentOfAnEndedProcessSignalsNothing) {
  store::SessionState session = recordChild();
  kill(child_, SIGKILL);
  waitpid(child_, nullptr, 0);
  child_ = -1;
  carryOut(StopAgent{session}, configDir_);  // nothing to kill, no tmux: quiet
  SUCCEED();
}

TEST_F(Effects, SaveStateAndSaveSecretsWriteTheirFiles) {
  const store::SessionState session{false, "openai", "o1", "codex", "t", 7};
  carryOut(SaveState{session}, configDir_);
  carryOut(SaveSecrets{{{"openai", "sk-x"}}}, configDir_);
  store::SessionState loaded;
  ASSERT_TRUE(store::loadState(configDir_, loaded));
  EXPECT_EQ(loaded, session);
  EXPECT_EQ(store::readWholeFile(configDir_ + "/secrets.json"), "{\n  \"openai\": \"sk-x\"\n}");
}

}  // namespace
}  // namespace wizard
