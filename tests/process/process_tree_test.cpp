#include "process/process_tree.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "planted.hpp"
#include "process/proc.hpp"
#include "process/tmux.hpp"
#include "processes.hpp"
#include "store/timestamp.hpp"
#include "temp_dir.hpp"

#include <filesystem>
#include <fstream>

namespace process {
namespace {

using store::formatRfc3339;
using store::SessionState;

std::string now() {
  return formatRfc3339({std::time(nullptr), 0});
}

// A process as the launch leaves it: the launch mark in its environment.
class RecordedAgent : public ::testing::Test {
 protected:
  void TearDown() override {
    for (pid_t pid : planted_) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // With no start time, the time is taken once the process exists and goes
  // to `taken`.
  pid_t plant(std::vector<std::string> argv = {"/bin/sleep", "1000"}, bool marked = true,
              std::string startedAt = "", std::string* taken = nullptr) {
    const pid_t pid = testing_support::plant(
        argv, {.env = {}, .ownGroup = true, .marked = marked, .startedAt = startedAt}, taken);
    planted_.push_back(pid);
    return pid;
  }
  static SessionState record(pid_t pid, std::string startedAt) {
    return {true, "openrouter", "m", "claude", std::move(startedAt), pid};
  }
  // A tmux server the launch started, at `name` below a folder of the
  // test's, holds in a session of the user's a launch of its own (set up
  // there and left detached): that session, its panes and the server stay;
  // the launch's own session goes.
  void sessionOnTheAgentsServerStays(const std::string& name) {
    const testing_support::TempDir dir;
    const std::string socket = dir.str() + name;
    std::filesystem::create_directories(std::filesystem::path(socket).parent_path());
    // The server goes on every way out of the test, a failed ASSERT too.
    struct Server {
      const std::string& socket;
      ~Server() { runQuietly({"tmux", "-S", socket, "kill-server"}); }
    } server{socket};
    std::string startedAt;
    const pid_t shell =
        plant({"/bin/bash", "-c",
               "tmux -S '" + socket +
                   "' -f /dev/null new-session -d -s own 'sleep 1009' && "
                   "tmux -S '" +
                   socket +
                   "' new-session -d -s users "
                   "'TARNWICK_LAUNCH=2@2030-01-01T00:00:00Z exec sleep 1010' && /bin/sleep 1011"},
              true, "", &startedAt);
    const auto sessions = [&socket] {
      return runForOutput({"tmux", "-S", socket, "list-sessions", "-F", "#{session_name}"},
                          {"PATH=/usr/bin:/bin"})
          .value_or("");
    };
    ASSERT_TRUE(testing_support::waitUntilTrue([&] { return sessions() == "own\nusers\n"; }))
        << sessions();
    // The shell (by now its last sleep), the server and the launch's own pane.
    ASSERT_TRUE(testing_support::waitUntilTrue(
        [&] { return launchProcesses(record(shell, startedAt)).size() == 3; }));
    stopLaunch(record(shell, startedAt), std::chrono::milliseconds(300));
    waitpid(shell, nullptr, 0);
    EXPECT_EQ(sessions(), "users\n");
  }
  std::vector<pid_t> planted_;
};

TEST_F(RecordedAgent, TheLaunchedProcessCounts) {
  std::string startedAt;
  const pid_t pid = plant({"/bin/sleep", "1000"}, true, "", &startedAt);
  EXPECT_TRUE(isRecordedAgent(record(pid, startedAt)));
}

TEST_F(RecordedAgent, AnythingThatDoesNotMatchDoesNot) {
  const std::string startedAt = now();
  // The shell a launch fell back to: the same process, without the mark.
  EXPECT_FALSE(isRecordedAgent(record(plant({"/bin/sleep", "1000"}, false), startedAt)));
  // The mark of another launch.
  const pid_t other = plant({"/bin/sleep", "1000"}, true, "2030-01-01T00:00:00Z");
  EXPECT_FALSE(isRecordedAgent(record(other, startedAt)));
  // Started after the recorded time, although the mark says that time.
  const pid_t late = plant({"/bin/sleep", "1000"}, true, "2001-01-01T00:00:00Z");
  EXPECT_FALSE(isRecordedAgent(record(late, "2001-01-01T00:00:00Z")));
  for (const char* unparsable : {"", "not a time", "2025-01-02"}) {
    const pid_t pid = plant({"/bin/sleep", "1000"}, true, unparsable);
    EXPECT_FALSE(isRecordedAgent(record(pid, unparsable))) << unparsable;
  }
}

TEST_F(RecordedAgent, ImpossibleIdsInitAndThisProgramNever) {
  for (std::int64_t pid : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1},
                           std::int64_t{getpid()}, -std::int64_t{getpid()},
                           (std::int64_t{1} << 32) + 1}) {  // 2^32 + 1 would be cut to 1 by kill()
    SessionState s = record(0, now());
    s.PID = pid;
    EXPECT_FALSE(isRecordedAgent(s)) << pid;
    EXPECT_TRUE(launchProcesses(s).empty()) << pid;
  }
}

TEST_F(RecordedAgent, AZombieOrAnEndedProcessDoesNot) {
  std::string startedAt;
  const pid_t pid = plant({"/bin/sleep", "1000"}, true, "", &startedAt);
  const SessionState s = record(pid, startedAt);
  kill(pid, SIGKILL);
  // Until it is reaped the child is a zombie: not alive.
  ASSERT_TRUE(testing_support::waitUntilTrue([&] { return !isRecordedAgent(s); }));
  waitpid(pid, nullptr, 0);
  planted_.clear();
  EXPECT_FALSE(isRecordedAgent(s));
}

// Processes below a marked one belong to the launch at every depth, also
// those that cleared their environment and so carry no mark.
TEST_F(RecordedAgent, ProcessesBelowTheMarkedOnesAreFoundAtEveryDepth) {
  std::string startedAt;
  const pid_t root =
      plant({"/bin/bash", "-c", "/usr/bin/env -i /bin/bash -c '/bin/sleep 1000 & wait' & wait"},
            true, "", &startedAt);
  std::vector<pid_t> launch;
  ASSERT_TRUE(testing_support::waitUntilTrue([&] {
    launch = launchProcesses(record(root, startedAt));
    return launch.size() == 3;  // the root, the bash without a mark, its sleep
  })) << launch.size();
  for (pid_t pid : launch) {
    if (pid != root)
      kill(pid, SIGKILL);
  }
}

// Stop ends every process of the launch, those the agent left behind
// included, and nothing else.
TEST_F(RecordedAgent, StopEndsTheWholeLaunchAndNothingElse) {
  std::string startedAt;
  // The launch's shell, which dies on SIGTERM, with an agent below it that
  // ignores SIGTERM: once the shell is gone, init adopts the agent.
  const pid_t shell = plant({"/bin/bash", "-c",
                             "(trap '' TERM; exec /bin/sleep 1001) & /bin/sleep 1002 & "
                             "/bin/bash -c 'exec /bin/sleep 1003 </dev/null >/dev/null 2>&1 &'; "
                             "wait"},
                            true, "", &startedAt);
  // Beside it: an unmarked process of the same process group (as the
  // user's login shell would be), and a process of another launch.
  const pid_t sameGroup = fork();
  if (sameGroup == 0) {
    setpgid(0, shell);
    execl("/bin/sleep", "sleep", "1004", nullptr);
    _exit(127);
  }
  planted_.push_back(sameGroup);
  const pid_t otherLaunch = plant({"/bin/sleep", "1005"}, true, "2030-01-01T00:00:00Z");
  std::vector<pid_t> launch;
  ASSERT_TRUE(testing_support::waitUntilTrue([&] {
    launch = launchProcesses(record(shell, startedAt));
    return launch.size() == 4;  // the shell, the two sleeps below it, the detached one
  })) << launch.size();
  ASSERT_TRUE(isRecordedAgent(record(shell, startedAt)));

  stopLaunch(record(shell, startedAt), std::chrono::milliseconds(300));
  waitpid(shell, nullptr, 0);
  for (pid_t p : launch) {
    // Orphans are reaped by init (or the nearest subreaper); either way they end.
    EXPECT_TRUE(testing_support::waitUntilTrue([&] { return testing_support::processGone(p); }))
        << p;
  }
  EXPECT_FALSE(testing_support::processGone(sameGroup));
  EXPECT_FALSE(testing_support::processGone(otherLaunch));
}

// A launch set up from inside another (the first agent suspended, the
// program run in the shell it gave back) carries a mark of its own: it and
// everything below it are that launch's, not the first one's to end.
TEST_F(RecordedAgent, ALaunchSetUpInsideAnotherIsLeftToIt) {
  std::string startedAt;
  const pid_t shell =
      plant({"/bin/bash", "-c",
             "TARNWICK_LAUNCH=1@2030-01-01T00:00:00Z /bin/bash -c '/bin/sleep 1006 & "
             "/usr/bin/env -u TARNWICK_LAUNCH /bin/sleep 1007 & wait' & /bin/sleep 1008 & wait"},
            true, "", &startedAt);
  std::vector<pid_t> inner;
  ASSERT_TRUE(testing_support::waitUntilTrue([&] {
    inner = testing_support::descendantsOf(shell);
    return inner.size() == 4;  // the inner launch's bash and two sleeps, the outer's sleep
  })) << inner.size();
  std::vector<pid_t> launch;
  ASSERT_TRUE(testing_support::waitUntilTrue([&] {
    launch = launchProcesses(record(shell, startedAt));
    return launch.size() == 2;  // the shell and its own sleep
  })) << launch.size();
  stopLaunch(record(shell, startedAt), std::chrono::milliseconds(300));
  waitpid(shell, nullptr, 0);
  for (pid_t p : launch)
    EXPECT_TRUE(testing_support::waitUntilTrue([&] { return testing_support::processGone(p); }));
  std::size_t left = 0;
  for (pid_t p : inner) {
    if (std::find(launch.begin(), launch.end(), p) == launch.end()) {
      EXPECT_FALSE(testing_support::processGone(p)) << p;
      ++left;
      kill(p, SIGKILL);
    }
  }
  EXPECT_EQ(left, 3u);
}

// A tmux server the launch started holds, in a session of the user's, a
// launch of its own (set up there and left detached): that session, its
// panes and the server stay; the launch's own session goes.
TEST_F(RecordedAgent, ASessionHoldingAnotherLaunchOnItsTmuxServerStays) {
  // Socket paths as users have them: a space or a line break in a folder's
  // name (the server is asked at its whole path).
  for (const char* name : {"/s", "/my dir/s", "/line\nbreak/s"}) {
    SCOPED_TRACE(name);
    sessionOnTheAgentsServerStays(name);
  }
}

// Run as root, Stop and the identity check count only root's processes: a
// process of another user carrying the same mark (both its parts can be
// read by anyone) is neither the agent nor signalled.
TEST_F(RecordedAgent, AnotherUsersProcessWithTheMarkIsNeverTaken) {
  if (geteuid() != 0)
    GTEST_SKIP() << "running a process as another user needs root";
  std::string startedAt;
  const pid_t ours = plant({"/bin/sleep", "1000"}, true, "", &startedAt);
  const std::string mark =
      std::string(kLaunchMarkVariable) + "=" + launchMark(record(ours, startedAt));
  const pid_t theirs = testing_support::plant(
      {"/bin/sleep", "1001"},
      {.env = {mark}, .ownGroup = true, .marked = false, .startedAt = {}, .user = 65534});
  planted_.push_back(theirs);
  ASSERT_EQ(processUser(theirs), 65534u);
  EXPECT_EQ(launchProcesses(record(ours, startedAt)), std::vector<pid_t>{ours});
  EXPECT_FALSE(isRecordedAgent(record(theirs, startedAt)));
  stopLaunch(record(ours, startedAt), std::chrono::milliseconds(300));
  waitpid(ours, nullptr, 0);
  EXPECT_TRUE(testing_support::processGone(ours));
  EXPECT_FALSE(testing_support::processGone(theirs));
}

// With the start ticks recorded at the launch, the identity check goes by
// them alone: a wall clock stepped since the launch (the recorded time now
// lies before the start /proc computes) changes nothing, and a process
// with other ticks is not the agent.
TEST_F(RecordedAgent, StartTicksOutlastAClockStep) {
  const std::string before = "2000-01-01T00:00:00Z";  // the clock as it was
  const pid_t pid = plant({"/bin/sleep", "1000"}, true, before);
  SessionState recorded = record(pid, before);
  EXPECT_FALSE(isRecordedAgent(recorded));  // by the wall clock: started later
  const auto stat = readProcStat(pid);
  ASSERT_TRUE(stat);
  recorded.StartTicks = stat->startTicks;
  EXPECT_TRUE(isRecordedAgent(recorded));
  recorded.StartTicks = stat->startTicks + 1;
  EXPECT_FALSE(isRecordedAgent(recorded));
}

TEST(Proc, EnvironmentOfAProcess) {
  EXPECT_EQ(environmentValue(getpid(), "NO_SUCH_VARIABLE_ANYWHERE"), std::nullopt);
  setenv("TARNWICK_PROC_TEST", "x=y", 1);  // /proc shows the environment at exec, not this
  EXPECT_EQ(environmentValue(getpid(), "TARNWICK_PROC_TEST"), std::nullopt);
  EXPECT_TRUE(isAncestor(getppid(), getpid()));
  EXPECT_FALSE(isAncestor(getpid(), getppid()));
}

// Gone, or another process under the id: ended. Still the recorded process
// without its mark (a launch in the middle of its exec): not ended.
TEST_F(RecordedAgent, EndedMeansGoneOrAnotherProcess) {
  std::string startedAt;
  const pid_t pid = plant({"/bin/sleep", "1000"}, false, "", &startedAt);
  SessionState s = record(pid, startedAt);
  s.StartTicks = readProcStat(pid)->startTicks;
  EXPECT_FALSE(isRecordedAgent(s));
  EXPECT_FALSE(hasEnded(s));
  SessionState reused = s;
  reused.StartTicks += 1;
  EXPECT_TRUE(hasEnded(reused));
  kill(pid, SIGKILL);
  EXPECT_TRUE(testing_support::waitUntilTrue([&] { return hasEnded(s); }));  // a zombie
  waitpid(pid, nullptr, 0);
  planted_.clear();
  EXPECT_TRUE(hasEnded(s));
  EXPECT_TRUE(hasEnded(record(0, startedAt)));
}

// The program's own tmux servers: a session name no running launch has, the
// socket in the store's folder, and the attach command as it is run and as
// the user types it.
TEST(Tmux, DurableSessionsAndTheirCommands) {
  EXPECT_EQ(durableSessionName("claude", {}), "tarnwick-claude");
  EXPECT_EQ(durableSessionName("claude", {"tarnwick-codex"}), "tarnwick-claude");
  EXPECT_EQ(durableSessionName("claude", {"tarnwick-claude", "tarnwick-claude-3"}),
            "tarnwick-claude-2");
  EXPECT_EQ(durableSessionName("claude", {"tarnwick-claude-2", "tarnwick-claude"}),
            "tarnwick-claude-3");
  EXPECT_EQ(durableSocket("/home/ann/.tarnwick", "tarnwick-claude"),
            "/home/ann/.tarnwick/tmux/tarnwick-claude");
  EXPECT_EQ(attachCommand("/usr/bin/tmux", "/s/x", "tarnwick-claude"),
            (std::vector<std::string>{"/usr/bin/tmux", "-u", "-S", "/s/x", "attach-session", "-t",
                                      "=tarnwick-claude"}));
  const struct {
    const char* socket;
    const char* home;
    const char* hint;
  } hints[] = {
      {"/home/ann/.tarnwick/tmux/tarnwick-claude", "/home/ann",
       "tmux -S ~/.tarnwick/tmux/tarnwick-claude attach"},
      {"/root/.tarnwick/tmux/tarnwick-codex-2", "/root",
       "tmux -S ~/.tarnwick/tmux/tarnwick-codex-2 attach"},
      {"/srv/home/.tarnwick/tmux/t", "/home", "tmux -S /srv/home/.tarnwick/tmux/t attach"},
      {"/home/my ann/.tarnwick/tmux/t", "/home/my ann", "tmux -S ~/.tarnwick/tmux/t attach"},
      {"/srv/my ann/.tarnwick/tmux/t", "/home/ann",
       "tmux -S '/srv/my ann/.tarnwick/tmux/t' attach"},
      {"/home/o'n/.tarnwick/tmux/t", "/", "tmux -S '/home/o'\\''n/.tarnwick/tmux/t' attach"},
  };
  for (const auto& h : hints)
    EXPECT_EQ(attachHint(h.socket, h.home), h.hint) << h.socket;
  EXPECT_TRUE(insideServer("/r/.tarnwick/tmux/tarnwick-claude,4711,0",
                           "/r/.tarnwick/tmux/tarnwick-claude"));
  EXPECT_FALSE(insideServer("/tmp/tmux-0/default,4711,0", "/r/.tarnwick/tmux/tarnwick-claude"));
  EXPECT_FALSE(insideServer("", "/r/.tarnwick/tmux/tarnwick-claude"));
  EXPECT_FALSE(insideServer("", ""));
}

// The sessions the program's servers hold, told by whether a server
// listens at each socket: a file left behind by a server that is gone
// holds none, and ending a server's last session takes its socket away.
TEST(Tmux, TheSessionsInUseAreTheServersThatListen) {
  const testing_support::TempDir home;
  const std::string dir = home.str() + "/tmux";
  std::filesystem::create_directories(dir);
  const std::string socket = durableSocket(home.str(), "tarnwick-claude");
  ASSERT_TRUE(runQuietly({"tmux", "-S", socket, "-f", "/dev/null", "new-session", "-d", "-s",
                          "tarnwick-claude", "sleep 1000"}));
  std::ofstream(dir + "/tarnwick-codex") << "";  // no socket at all
  EXPECT_EQ(serverListens(socket), true);
  EXPECT_EQ(serverListens(dir + "/tarnwick-codex"), false);
  EXPECT_EQ(serverListens(dir + "/tarnwick-opencode"), false);
  EXPECT_EQ(durableSessionsInUse(home.str()), std::vector<std::string>{"tarnwick-claude"});
  endDurableSession(socket, "tarnwick-claude");
  EXPECT_FALSE(std::filesystem::exists(socket));
  EXPECT_TRUE(durableSessionsInUse(home.str()).empty());
}

// A server's socket path as /proc/net/unix gives it: whole, with its
// spaces, its line breaks and a relative path as they were bound.
TEST(Proc, SocketPathsAreTakenWhole) {
  const std::string table =
      "Num       RefCount Protocol Flags    Type St Inode Path\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 101 /tmp/tmux-0/default\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 102 /tmp/my dir/s p\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 103 /tmp/a\n"
      "b/c\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 104 rel/s.sock\n"
      "0000000000000000: 00000003 00000000 00000000 0001 03 105\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 106 @abstract\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 107 /not/ours\n"
      "0000000000000000: 00000002 00000000 00010000 0001 01 108 /the/last\n";
  EXPECT_EQ(socketTablePaths(table, {"101", "102", "103", "104", "105", "106", "108"}),
            (std::vector<std::string>{"/tmp/tmux-0/default", "/tmp/my dir/s p", "/tmp/a\nb/c",
                                      "rel/s.sock", "@abstract", "/the/last"}));
}

// The rule a stop applies on a tmux server its launch started: sessions
// that a terminal outside the launch is attached to, or whose pane holds
// another launch, are the user's and stay with their panes and the server;
// the launch's other sessions end; a server without any of the user's goes
// with the launch. The launch here: processes 10-19; another launch: 40-49.
TEST(Tmux, AStopSparesTheUsersSessionsOnTheLaunchsServer) {
  const auto inLaunch = [](pid_t pid) { return pid >= 10 && pid < 20; };
  const auto holdsAnother = [](pid_t pane) { return pane >= 40 && pane < 50; };
  const struct {
    const char* name;
    TmuxServerView server;
    TmuxSparing expected;
  } cases[] = {
      {"only the launch's session, its own terminal attached",
       {{{"$0", 11}}, {{"$0", 12}}},
       {false, {}, {}}},
      {"the launch's session, detached", {{{"$0", 11}}, {}}, {false, {}, {}}},
      {"a session the user opened beside it, detached: not told from the launch's",
       {{{"$0", 11}, {"$1", 13}}, {}},
       {false, {}, {}}},
      {"a terminal of the user's attached to a session of its own",
       {{{"$0", 11}, {"$1", 13}, {"$1", 14}}, {{"$1", 99}}},
       {true, {13, 14}, {"$0"}}},
      {"a terminal of the user's attached to the launch's own session",
       {{{"$0", 11}}, {{"$0", 12}, {"$0", 99}}},
       {true, {11}, {}}},
      {"a detached session holding another launch",
       {{{"$0", 11}, {"$2", 41}}, {{"$0", 12}}},
       {true, {41}, {"$0"}}},
      {"both, with a session of the launch's on each side",
       {{{"$0", 11}, {"$1", 13}, {"$2", 41}, {"$3", 15}}, {{"$1", 98}, {"$0", 12}}},
       {true, {13, 41}, {"$0", "$3"}}},
  };
  for (const auto& c : cases) {
    const TmuxSparing got = tmuxSparing(c.server, inLaunch, holdsAnother);
    EXPECT_EQ(got.spareServer, c.expected.spareServer) << c.name;
    EXPECT_EQ(got.sparedPanes, c.expected.sparedPanes) << c.name;
    EXPECT_EQ(got.endedSessions, c.expected.endedSessions) << c.name;
  }
}

TEST(Tmux, ReportsOutcome) {
  EXPECT_TRUE(runQuietly({"true"}));
  EXPECT_FALSE(runQuietly({"false"}));
  EXPECT_FALSE(runQuietly({"no-such-program-anywhere"}));
  EXPECT_FALSE(runQuietly({}));
}

}  // namespace
}  // namespace process
