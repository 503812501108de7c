#include "store/process_tree.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "processes.hpp"
#include "store/proc.hpp"
#include "store/timestamp.hpp"
#include "store/tmux.hpp"

namespace store {
namespace {

// A process as the launch leaves it: TARNWICK_MODEL in its environment.
class RecordedAgent : public ::testing::Test {
 protected:
  void SetUp() override {
    char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("1000"), nullptr};
    char* envp[] = {const_cast<char*>("TARNWICK_MODEL=m"), nullptr};
    ASSERT_EQ(posix_spawn(&child_, "/bin/sleep", nullptr, nullptr, argv, envp), 0);
    // Right after the exec /proc may not show the new environment yet.
    ASSERT_TRUE(testing_support::waitUntilTrue(
        [&] { return environmentValue(child_, "TARNWICK_MODEL") == "m"; }));
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  SessionState record(std::string model = "m", std::string startedAt = now()) const {
    return {true, "openrouter", std::move(model), "claude", std::move(startedAt), child_};
  }
  static std::string now() { return formatRfc3339({std::time(nullptr), 0}); }
  pid_t child_ = -1;
};

TEST_F(RecordedAgent, TheLaunchedProcessCounts) {
  EXPECT_TRUE(isRecordedAgent(record()));
}

TEST_F(RecordedAgent, AnythingThatDoesNotMatchDoesNot) {
  EXPECT_FALSE(isRecordedAgent(record("other")));                      // another model
  EXPECT_FALSE(isRecordedAgent(record("m", "2001-01-01T00:00:00Z")));  // started after the record
  for (const char* unparsable : {"", "not a time", "2025-01-02"})
    EXPECT_FALSE(isRecordedAgent(record("m", unparsable))) << unparsable;
}

TEST_F(RecordedAgent, ImpossibleIdsInitAndThisProgramNever) {
  for (std::int64_t pid : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1},
                           std::int64_t{getpid()}, -std::int64_t{getpid()},
                           (std::int64_t{1} << 32) + 1}) {  // 2^32 + 1 would be cut to 1 by kill()
    SessionState s = record();
    s.PID = pid;
    EXPECT_FALSE(isRecordedAgent(s)) << pid;
  }
}

TEST_F(RecordedAgent, AZombieOrAnEndedProcessDoesNot) {
  const SessionState s = record();
  kill(child_, SIGKILL);
  // Until it is reaped the child is a zombie: not alive.
  ASSERT_TRUE(testing_support::waitUntilTrue([&] { return !isRecordedAgent(s); }));
  waitpid(child_, nullptr, 0);
  child_ = -1;
  EXPECT_FALSE(isRecordedAgent(s));
}

TEST(Proc, EnvironmentOfAProcess) {
  EXPECT_EQ(environmentValue(getpid(), "NO_SUCH_VARIABLE_ANYWHERE"), std::nullopt);
  setenv("TARNWICK_PROC_TEST", "x=y", 1);  // /proc shows the environment at exec, not this
  EXPECT_EQ(environmentValue(getpid(), "TARNWICK_PROC_TEST"), std::nullopt);
  EXPECT_TRUE(isAncestor(getppid(), getpid()));
  EXPECT_FALSE(isAncestor(getpid(), getppid()));
}

TEST(ProcessTree, KillReachesEveryDescendant) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t root = fork();
  if (root == 0) {
    // A shell-like parent with a child that has a child of its own.
    const pid_t middle = fork();
    if (middle == 0) {
      if (fork() == 0) {
        write(ready[1], "x", 1);
        for (;;)
          pause();
      }
      for (;;)
        pause();
    }
    for (;;)
      pause();
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  std::vector<pid_t> tree;
  ASSERT_TRUE(testing_support::waitUntilTrue([&] {
    tree = descendants(root);
    return tree.size() == 2;
  }));
  stopProcessTree(root);
  waitpid(root, nullptr, 0);
  for (pid_t p : tree) {
    // Orphans are reaped by init (or the nearest subreaper); either way they end.
    EXPECT_TRUE(testing_support::waitUntilTrue([&] { return testing_support::processGone(p); }))
        << p;
  }
}

TEST(Tmux, ReportsOutcome) {
  EXPECT_TRUE(runQuietly({"true"}));
  EXPECT_FALSE(runQuietly({"false"}));
  EXPECT_FALSE(runQuietly({"no-such-program-anywhere"}));
  EXPECT_FALSE(runQuietly({}));
}

}  // namespace
}  // namespace store
