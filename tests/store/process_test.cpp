#include "store/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace store {
namespace {

std::string rfc3339(std::time_t t) {
  char buffer[32];
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buffer;
}

// Waits, with a deadline, until `condition` holds.
bool eventually(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (condition())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(ParseRfc3339, Forms) {
  EXPECT_EQ(parseRfc3339("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(parseRfc3339("2025-01-02T03:04:05+01:00"), parseRfc3339("2025-01-02T02:04:05Z"));
  EXPECT_EQ(parseRfc3339("2025-01-02T03:04:05-02:30"), parseRfc3339("2025-01-02T05:34:05Z"));
  EXPECT_EQ(parseRfc3339("2025-01-02T03:04:05.123Z"), parseRfc3339("2025-01-02T03:04:05Z"));
  for (const char* bad :
       {"", "2025-01-02", "2025-01-02 03:04:05Z", "2025-13-02T03:04:05Z", "2025-01-02T03:04:05",
        "2025-01-02T03:04:05+0100", "x025-01-02T03:04:05Z", "2025-01-02T03:04:05Zjunk"}) {
    EXPECT_FALSE(parseRfc3339(bad).has_value()) << bad;
  }
}

TEST(IsPidRunning, OwnIdAndImpossibleIds) {
  EXPECT_TRUE(isPidRunning(getpid()));
  EXPECT_TRUE(isPidRunning(getpid(), rfc3339(std::time(nullptr))));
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
  ASSERT_TRUE(eventually([&] { return !isPidRunning(child); }));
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
  ASSERT_TRUE(eventually([&] {
    tree = descendants(root);
    return tree.size() == 2;
  }));
  killProcessTree(root);
  waitpid(root, nullptr, 0);
  for (pid_t p : tree) {
    // Orphans are reaped by init (or the nearest subreaper); either way they end.
    EXPECT_TRUE(eventually([&] { return kill(p, 0) != 0 || !isPidRunning(p); })) << p;
  }
}

TEST(RunQuietly, ReportsOutcome) {
  EXPECT_TRUE(runQuietly({"true"}));
  EXPECT_FALSE(runQuietly({"false"}));
  EXPECT_FALSE(runQuietly({"no-such-program-anywhere"}));
  EXPECT_FALSE(runQuietly({}));
}

}  // namespace
}  // namespace store
