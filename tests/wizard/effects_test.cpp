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
#include "process/proc.hpp"
#include "processes.hpp"
#include "store/files.hpp"
#include "store/json_decode.hpp"
#include "store/paths.hpp"
#include "store/store.hpp"
#include "store/timestamp.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

namespace wizard {
namespace {

using testing_support::TempDir;

// Why an effect failed, when it did: the reason its outcome carries.
std::optional<std::string> failure(const Outcome& outcome) {
  if (const auto* key = std::get_if<KeyStored>(&outcome); key && !key->ok)
    return key->reason;
  if (const auto* state = std::get_if<StateSaved>(&outcome); state && !state->ok)
    return state->reason;
  return std::nullopt;
}

// The keys a secrets file holds, as the program reads them back.
store::Secrets keysIn(const std::string& configDir) {
  store::Secrets keys;
  store::loadSecrets(configDir, keys);
  return keys;
}

class Effects : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stand-in tmux that logs its arguments, a line a run; every other
    // command is not found.
    savedPath_ = getenv("PATH") ? getenv("PATH") : "";
    const std::filesystem::path tmux = bin_.path() / "tmux";
    testing_support::writeFile(tmux, "#!/bin/sh\necho \"$*\" >> '" + tmuxLog() +
                                         "'\n[ \"$1\" = list-panes ] && /bin/cat '" + panesFile() +
                                         "' 2>/dev/null\nexit 0\n");
    chmod(tmux.c_str(), 0755);
    setenv("PATH", bin_.str().c_str(), 1);
    configDir_ = store::openConfigDir(home_.str());
  }
  std::string tmuxLog() const { return (home_.path() / "tmux.log").string(); }
  // What the stand-in answers to list-panes: a pane process a line.
  std::string panesFile() const { return (home_.path() / "panes").string(); }
  std::string tmuxCalls() const { return testing_support::readFile(tmuxLog()).value_or(""); }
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
    std::string startedAt;
    child_ = testing_support::plant(
        argv, {.env = {"PATH=/usr/bin:/bin"}, .ownGroup = true, .marked = true, .startedAt = {}},
        &startedAt);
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
  TempDir bin_;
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

// Stop acts only while the record names the live agent: then it signals
// the agent, and ends the tmux session of the agent's name only when the
// launch runs in it and no other launch does. A record of another process,
// of another start, or of an agent that has ended signals nothing and
// leaves tmux alone (the user's sessions are theirs).
TEST_F(Effects, StopAgentActsOnlyForTheLiveAgent) {
  const std::string asked = "list-panes -s -t =tarnwick-claude -F #{pane_pid}\n";
  const std::string ended = asked + "kill-session -t =tarnwick-claude\n";
  std::vector<pid_t> others;
  const auto another = [&others](bool marked) {
    others.push_back(testing_support::plant(
        {"/bin/sleep", "1000"},
        {.env = {}, .ownGroup = true, .marked = marked, .startedAt = "2030-01-01T00:00:00Z"}));
    return std::to_string(others.back()) + "\n";
  };
  const struct {
    const char* name;
    std::function<void(store::SessionState&, pid_t&)> change;
    std::function<std::string(pid_t)> panes;  // the session's, given the agent
    bool stops;
    std::string tmux;
  } cases[] = {
      {"the live agent in the session", [](store::SessionState&, pid_t&) {},
       [](pid_t agent) { return std::to_string(agent) + "\n"; }, true, ended},
      {"the live agent, the session not its own", [](store::SessionState&, pid_t&) {},
       [&](pid_t) { return another(false); }, true, asked},
      {"the session holds another launch too", [](store::SessionState&, pid_t&) {},
       [&](pid_t agent) { return std::to_string(agent) + "\n" + another(true); }, true, asked},
      {"no such session", [](store::SessionState&, pid_t&) {}, [](pid_t) { return ""; }, true,
       asked},
      {"another process", [](store::SessionState& s, pid_t&) { s.PID = getppid(); },
       [](pid_t agent) { return std::to_string(agent) + "\n"; }, false, ""},
      {"no start time", [](store::SessionState& s, pid_t&) { s.StartedAt = ""; },
       [](pid_t agent) { return std::to_string(agent) + "\n"; }, false, ""},
      {"an older start",
       [](store::SessionState& s, pid_t&) { s.StartedAt = "2001-01-01T00:00:00Z"; },
       [](pid_t agent) { return std::to_string(agent) + "\n"; }, false, ""},
      {"an agent that ended",
       [](store::SessionState&, pid_t& child) {
         kill(child, SIGKILL);
         waitpid(child, nullptr, 0);
         child = -1;
       },
       [](pid_t agent) { return std::to_string(agent) + "\n"; }, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(tmuxLog());
    store::SessionState session = recordChild();
    testing_support::writeFile(panesFile(), c.panes(child_));
    c.change(session, child_);
    carryOut(StopAgent{session}, configDir_);
    EXPECT_EQ(tmuxCalls(), c.tmux);
    if (c.stops) {
      EXPECT_EQ(endingSignal(), SIGTERM);
    } else if (child_ > 0) {
      EXPECT_EQ(kill(child_, 0), 0);
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    child_ = -1;
  }
  // The other processes were never the launch's.
  for (pid_t pid : others) {
    EXPECT_FALSE(testing_support::processGone(pid)) << pid;
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

TEST_F(Effects, SaveStateWritesTheRecord) {
  const store::SessionState session{false, "openai", "o1", "codex", "t", 7};
  carryOut(SaveState{session}, configDir_);
  store::SessionState loaded;
  ASSERT_TRUE(store::loadState(configDir_, loaded));
  EXPECT_EQ(loaded, session);
}

// A console's record is written only over the launch it showed: a newer
// launch recorded by another instance meanwhile stays, and so does a
// record that is gone.
TEST_F(Effects, AConsolesSaveNeverOverwritesANewerRecord) {
  const store::SessionState shown{true, "openai", "o1", "codex", "2026-01-01T00:00:00Z", 7};
  store::SessionState stopped = shown;
  stopped.IsRunning = false;
  const store::SessionState newer{true, "anthropic", "m", "claude", "2026-01-01T00:05:00Z", 8};
  const store::SessionState restarted{true, "openai", "o1", "codex", "2026-01-01T00:09:00Z", 7};
  for (const auto& [onFile, expected] :
       std::vector<std::pair<store::SessionState, store::SessionState>>{
           {shown, stopped}, {newer, newer}, {restarted, restarted}}) {
    ASSERT_EQ(failure(carryOut(SaveState{onFile}, configDir_)), std::nullopt);
    EXPECT_EQ(failure(carryOut(SaveState{stopped, shown}, configDir_)), std::nullopt);
    store::SessionState loaded;
    ASSERT_TRUE(store::loadState(configDir_, loaded));
    EXPECT_EQ(loaded, expected);
  }
  std::filesystem::remove(store::statePath(configDir_));
  EXPECT_EQ(failure(carryOut(SaveState{stopped, shown}, configDir_)), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(store::statePath(configDir_)));
}

// A launch is listed beside the earlier launches that still run (the one
// state.json recorded before there was a list among them); a stop takes
// only its own launch off the list.
TEST_F(Effects, LaunchesAreListedUntilStopped) {
  using store::SessionState;
  const SessionState first{true, "openai", "o1", "codex", "2026-01-01T00:00:00Z", 7};
  const SessionState ended{true, "openai", "o1", "opencode", "2026-01-01T00:01:00Z", 8};
  const SessionState second{true, "anthropic", "m", "claude", "2026-01-01T00:02:00Z", 9};
  const SessionState third{true, "gemini", "g", "opencode", "2026-01-01T00:03:00Z", 10};
  const auto runs = [&](const SessionState& s) { return s.PID != ended.PID; };
  ASSERT_EQ(failure(carryOut(SaveState{first}, configDir_)), std::nullopt);  // no list yet
  ASSERT_TRUE(store::recordLaunch(configDir_, ended, runs));
  ASSERT_TRUE(store::recordLaunch(configDir_, second, runs));
  ASSERT_TRUE(store::recordLaunch(configDir_, third, runs));
  EXPECT_EQ(store::loadLaunches(configDir_), (std::vector<SessionState>{first, second, third}));

  SessionState stopped = second;
  stopped.IsRunning = false;
  ASSERT_EQ(failure(carryOut(SaveState{stopped, second}, configDir_)), std::nullopt);
  EXPECT_EQ(store::loadLaunches(configDir_), (std::vector<SessionState>{first, third}));
  SessionState loaded;
  ASSERT_TRUE(store::loadState(configDir_, loaded));
  EXPECT_EQ(loaded, third);  // the latest launch stays recorded
  stopped = third;
  stopped.IsRunning = false;
  ASSERT_EQ(failure(carryOut(SaveState{stopped, third}, configDir_)), std::nullopt);
  ASSERT_TRUE(store::loadState(configDir_, loaded));
  EXPECT_EQ(loaded, stopped);
  EXPECT_EQ(store::loadLaunches(configDir_), std::vector<SessionState>{first});
}

// Another instance stored a key after this one started: both stay.
TEST_F(Effects, StoreKeyKeepsTheKeysAnotherInstanceStored) {
  carryOut(StoreKey{"openrouter", "sk-or-v1-A"}, configDir_);
  carryOut(StoreKey{"anthropic", "sk-ant-B"}, configDir_);
  EXPECT_EQ(keysIn(configDir_),
            (store::Secrets{{"anthropic", "sk-ant-B"}, {"openrouter", "sk-or-v1-A"}}));
}

TEST_F(Effects, StoreKeyLeavesTheFileReadableByItsOwnerOnly) {
  ASSERT_TRUE(store::replaceFile(secrets(), "{}", 0644, {}, 0644));
  carryOut(StoreKey{"openai", "sk-x"}, configDir_);
  struct stat st {};
  ASSERT_EQ(stat(secrets().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A file that is not an object of strings taken as they stand is copied
// aside byte for byte before the save replaces it; only its string members
// are carried over.
TEST_F(Effects, StoreKeyKeepsAsideWhatItCannotTakeAsItStands) {
  struct Case {
    const char* name;
    std::string text;
    store::Secrets after;  // the keys once "gemini" is stored
  };
  const store::Secrets onlyGemini = {{"gemini", "AIzaC"}};
  const Case cases[] = {
      {"undecodable", "{\"openrouter\": \"sk-or-v1-A\", \"openai\": \"sk-B\",}", onlyGemini},
      {"array", "[\"sk-or-v1-A\"]", onlyGemini},
      {"string", "\"sk-or-v1-A\"", onlyGemini},
      {"null", "null", onlyGemini},
      {"object value",
       "{\"anthropic\": {\"key\": \"sk-ant-B\"}, \"openai\": \"sk-C\"}",
       {{"gemini", "AIzaC"}, {"openai", "sk-C"}}},
      {"number", "{\"anthropic\": 12345}", onlyGemini},
      {"invalid UTF-8",
       "{\"openai\": \"sk-\xff\", \"openrouter\": \"sk-or-v1-A\"}",
       {{"gemini", "AIzaC"}, {"openrouter", "sk-or-v1-A"}}},
      {"a name twice",
       "{\"openai\": \"sk-1\", \"openai\": \"sk-2\"}",
       {{"gemini", "AIzaC"}, {"openai", "sk-2"}}},
  };
  for (const Case& c : cases) {
    TempDir home;
    const std::string dir = store::openConfigDir(home.str());
    ASSERT_TRUE(store::replaceFile(dir + "/secrets.json", c.text, 0644, {}, 0644));
    EXPECT_EQ(failure(carryOut(StoreKey{"gemini", "AIzaC"}, dir)), std::nullopt) << c.name;
    EXPECT_EQ(keysIn(dir), c.after) << c.name;
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().filename().string().rfind("secrets.json.invalid-", 0) == 0) {
        ++aside;
        EXPECT_EQ(store::readWholeFile(entry.path()), c.text) << c.name;
        struct stat st {};
        stat(entry.path().c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;  // a copy of keys: the owner's only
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
    EXPECT_EQ(failure(carryOut(StoreKey{"openai", "sk-x"}, dir)), c.reason) << c.name;
  }
  // The directory itself: another user's, or open to others.
  TempDir open;
  const std::string dir = store::openConfigDir(open.str());
  chmod(dir.c_str(), 0777);
  EXPECT_EQ(failure(carryOut(StoreKey{"openai", "sk-x"}, dir)),
            ".tarnwick is writable by other users");
  EXPECT_FALSE(std::filesystem::exists(dir + "/secrets.json"));
}

}  // namespace
}  // namespace wizard
