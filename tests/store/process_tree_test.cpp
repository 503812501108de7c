#include "store/process_tree.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "processes.hpp"
#include "store/proc.hpp"
#include "store/timestamp.hpp"
#include "store/tmux.hpp"

namespace store {
namespace {


TEST(IsPidRunning, OwnIdAndImpossibleIds) {
  EXPECT_TRUE(isPidRunning(getpid()));
  EXPECT_TRUE(isPidRunning(getpid(), formatRfc3339({std::time(nullptr), 0})));
  EXPECT_FALSE(isPidRunning(0));
  EXPECT_FALSE(isPidRunning(-1));
  EXPECT_FALSE(isPidRunning(-getpid()));
  // 2^32 + 1 would be cut to 1 by kill().
  EXPECT_FALSE(isPidRunning((std::int64_t{1} << 32) + 1));
}

TEST(IsPidRunning, FinishedProcessAndZombie) {
  const pid_t child = fork();
  if (child == 0)
    _exit(0);
  // Until it is reaped the child is a zombie: not alive.
  ASSERT_TRUE(testing_support::waitUntilTrue([&] { return !isPidRunning(child); }));
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(isPidRunning(child));
}

TEST(IsPidRunning, ProcessStartedAfterTheRecordIsNotOurs) {
  const std::string longAgo = "2001-01-01T00:00:00Z";
  EXPECT_FALSE(isPidRunning(getpid(), longAgo));
  EXPECT_TRUE(isPidRunning(getpid(), "not a time"));  // unparsable: signal 0 decides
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
    EXPECT_TRUE(testing_support::waitUntilTrue([&] { return kill(p, 0) != 0 || !isPidRunning(p); })) << p;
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
