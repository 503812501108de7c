// The effects carried out against real files and real processes.
#include "wizard/effects.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "planted.hpp"
#include "processes.hpp"
#include "store/files.hpp"
#include "store/json_decode.hpp"
#include "store/proc.hpp"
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

  // A recorded agent as the launch leaves it: the launch mark in its
  // environment. The process must not exec again once recorded: during an
  // exec /proc shows no environment, and it would not count as the agent.
  store::SessionState recordChild(std::vector<std::string> argv = {"/bin/sleep", "1000"}) {
    const std::string startedAt = store::formatRfc3339(store::currentLocalTime());
    child_ = testing_support::plant(
        argv,
        {.env = {"PATH=/usr/bin:/bin"}, .ownGroup = true, .marked = true, .startedAt = startedAt});
    return {true, "openrouter", "m", "claude", startedAt, child_};
  }

  // How the recorded child ended: the signal, or -1 (also when it is still
  // running after a generous deadline, so that a missed signal fails the
  // test instead of hanging it).
  int endingSignal() {
    int status = 0;
    pid_t reaped = 0;
    testing_support::waitUntilTrue(
        [&] { return (reaped = waitpid(child_, &status, WNOHANG)) != 0; },
        std::chrono::seconds(30));
    if (reaped == 0)
      return -1;
    child_ = -1;
    return reaped > 0 && WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  }

  std::string secrets() const { return configDir_ + "/secrets.json"; }

  TempDir home_;
  TempDir emptyBin_;
  std::string savedPath_;
  std::string configDir_;
  pid_t child_ = -1;
};

// Asked first: SIGTERM lets the agent give its terminal back and save.
TEST_F(Effects, StopAgentAsksTheRecordedProcessToEnd) {
  carryOut(StopAgent{recordChild()}, configDir_);
  EXPECT_EQ(endingSignal(), SIGTERM);
}

TEST_F(Effects, StopAgentForcesWhatIgnoresTheRequest) {
  const store::SessionState session =
      recordChild({"/bin/bash", "-c", "trap '' TERM; sleep 1000; true"});
  ASSERT_TRUE(testing_support::waitUntilTrue(
      [&] { return !testing_support::descendantsOf(child_).empty(); }));
  const pid_t grandchild = testing_support::descendantsOf(child_).front();
  carryOut(StopAgent{session}, configDir_);
  EXPECT_EQ(endingSignal(), SIGKILL);
  EXPECT_TRUE(
      testing_support::waitUntilTrue([&] { return testing_support::processGone(grandchild); }));
}

// A record that does not name the launched agent never leads to a signal.
TEST_F(Effects, StopAgentLeavesAProcessThatIsNotTheAgent) {
  store::SessionState session = recordChild();
  for (auto change : {+[](store::SessionState& s) { s.PID = getppid(); },
                      +[](store::SessionState& s) { s.StartedAt = ""; },
                      +[](store::SessionState& s) { s.StartedAt = "2001-01-01T00:00:00Z"; }}) {
    store::SessionState wrong = session;
    change(wrong);
    carryOut(StopAgent{wrong}, configDir_);
  }
  EXPECT_EQ(kill(child_, 0), 0);
}

TEST_F(Effects, StopAgentOfAnEndedProcessSignalsNothing) {
  store::SessionState session = recordChild();
  kill(child_, SIGKILL);
  EXPECT_EQ(endingSignal(), SIGKILL);
  carryOut(StopAgent{session}, configDir_);  // nothing to kill, no tmux: quiet
  SUCCEED();
}

TEST_F(Effects, SaveStateWritesTheRecord) {
  const store::SessionState session{false, "openai", "o1", "codex", "t", 7};
  carryOut(SaveState{session}, configDir_);
  store::SessionState loaded;
  ASSERT_TRUE(store::loadState(configDir_, loaded));
  EXPECT_EQ(loaded, session);
}

// Another instance stored a key after this one started: both stay.
TEST_F(Effects, StoreKeyKeepsTheKeysAnotherInstanceStored) {
  carryOut(StoreKey{"openrouter", "sk-or-v1-A"}, configDir_);
  carryOut(StoreKey{"anthropic", "sk-ant-B"}, configDir_);
  EXPECT_EQ(store::readWholeFile(secrets()),
            "{\n  \"anthropic\": \"sk-ant-B\",\n  \"openrouter\": \"sk-or-v1-A\"\n}");
}

TEST_F(Effects, StoreKeyLeavesTheFileReadableByItsOwnerOnly) {
  ASSERT_TRUE(store::replaceFile(secrets(), "{}", 0644, {}, 0644));
  carryOut(StoreKey{"openai", "sk-x"}, configDir_);
  struct stat st {};
  ASSERT_EQ(stat(secrets().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Effects, StoreKeyKeepsAnUndecodableFileAside) {
  const std::string broken = "{\"openrouter\": \"sk-or-v1-A\", \"openai\": \"sk-B\",}";
  ASSERT_TRUE(store::replaceFile(secrets(), broken, 0644, {}, 0644));
  carryOut(StoreKey{"gemini", "AIzaC"}, configDir_);
  EXPECT_EQ(store::readWholeFile(secrets()), "{\n  \"gemini\": \"AIzaC\"\n}");
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(configDir_)) {
    const std::string name = entry.path().filename();
    if (name.rfind("secrets.json.invalid-", 0) != 0)
      continue;
    ++aside;
    EXPECT_EQ(store::readWholeFile(entry.path()), broken);
    struct stat st {};
    stat(entry.path().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(aside, 1);
}

// A file that is not an object of strings taken as they stand is copied
// aside byte for byte before the save replaces it; only its string members
// are carried over.
TEST_F(Effects, StoreKeyKeepsAsideWhatItCannotTakeAsItStands) {
  struct Case {
    const char* name;
    std::string text;
    std::string after;  // secrets.json once "gemini" is stored
  };
  const std::string onlyGemini = "{\n  \"gemini\": \"AIzaC\"\n}";
  const Case cases[] = {
      {"array", "[\"sk-or-v1-A\"]", onlyGemini},
      {"string", "\"sk-or-v1-A\"", onlyGemini},
      {"null", "null", onlyGemini},
      {"object value", "{\"anthropic\": {\"key\": \"sk-ant-B\"}, \"openai\": \"sk-C\"}",
       "{\n  \"gemini\": \"AIzaC\",\n  \"openai\": \"sk-C\"\n}"},
      {"number", "{\"anthropic\": 12345}", onlyGemini},
      {"invalid UTF-8", "{\"openai\": \"sk-\xff\", \"openrouter\": \"sk-or-v1-A\"}",
       "{\n  \"gemini\": \"AIzaC\",\n  \"openrouter\": \"sk-or-v1-A\"\n}"},
      {"a name twice", "{\"openai\": \"sk-1\", \"openai\": \"sk-2\"}",
       "{\n  \"gemini\": \"AIzaC\",\n  \"openai\": \"sk-2\"\n}"},
  };
  for (const Case& c : cases) {
    TempDir home;
    const std::string dir = store::openConfigDir(home.str());
    ASSERT_TRUE(store::replaceFile(dir + "/secrets.json", c.text, 0600));
    EXPECT_EQ(carryOut(StoreKey{"gemini", "AIzaC"}, dir), std::nullopt) << c.name;
    EXPECT_EQ(store::readWholeFile(dir + "/secrets.json"), c.after) << c.name;
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().filename().string().rfind("secrets.json.invalid-", 0) == 0) {
        ++aside;
        EXPECT_EQ(store::readWholeFile(entry.path()), c.text) << c.name;
      }
    }
    EXPECT_EQ(aside, 1) << c.name;
  }
  // An exact file is taken as it stands: nothing kept aside.
  carryOut(StoreKey{"openai", "sk-x"}, configDir_);
  carryOut(StoreKey{"gemini", "AIzaC"}, configDir_);
  for (const auto& entry : std::filesystem::directory_iterator(configDir_))
    EXPECT_EQ(entry.path().filename().string().find(".invalid-"), std::string::npos);
}

// A key that cannot be stored says why, and nothing is lost or left half
// written.
TEST_F(Effects, StoreKeyFailuresSayWhy) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    std::string reason;
  };
  const Case cases[] = {
      {"a directory", [](const std::string& f) { std::filesystem::create_directory(f); },
       "secrets.json is not a regular file"},
      {"a FIFO", [](const std::string& f) { mkfifo(f.c_str(), 0600); },
       "secrets.json is not a regular file"},
      {"a dangling link", [](const std::string& f) { symlink("nowhere", f.c_str()); },
       "secrets.json is a symbolic link"},
  };
  for (const Case& c : cases) {
    TempDir home;
    const std::string dir = store::openConfigDir(home.str());
    c.make(dir + "/secrets.json");
    EXPECT_EQ(carryOut(StoreKey{"openai", "sk-x"}, dir), c.reason) << c.name;
  }
  // The directory itself: another user's, or open to others.
  TempDir open;
  const std::string dir = store::openConfigDir(open.str());
  chmod(dir.c_str(), 0777);
  EXPECT_EQ(carryOut(StoreKey{"openai", "sk-x"}, dir), ".tarnwick is writable by other users");
  EXPECT_FALSE(std::filesystem::exists(dir + "/secrets.json"));
}

}  // namespace
}  // namespace wizard
