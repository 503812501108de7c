// The stored session end to end: a live recorded agent opens the status
// console, and each of its options does what it says, with real processes
// and a real tmux server on a private socket directory.
#include <gtest/gtest.h>

#include <ctime>

#include "e2e_fixture.hpp"

namespace {

using namespace testing_support;

class Console : public ProgramTest {
 protected:
  std::filesystem::path statePath() const { return configDir() / "state.json"; }

  // A recorded agent: a shell with two children, like the launched shell
  // running an agent that started a helper. Returns once both children run.
  pid_t recordAgent(const std::string& agent = "claude") {
    std::string& startedAt = startedAt_;
    const pid_t pid =
        children_.plantAgent({"bash", "-c", "sleep 1000 & sleep 1001 & wait"}, startedAt);
    pid_ = pid;
    helpers_.clear();
    EXPECT_TRUE(waitUntilTrue([&] {
      helpers_ = childrenOf(pid);
      return helpers_.size() == 2;
    }));
    writeFile(statePath(), stateJson(true, pid, agent, startedAt));
    return pid;
  }

  // With the recorded agent gone from the record, a start opens the wizard.
  void expectNextStartOpensProviders() {
    auto next = start();
    EXPECT_TRUE(next->waitForText("Step 1: Choose Provider"));
    next->press("q");
    expectCleanExit(*next);
  }

  // A command for a tmux pane that runs as a process of the recorded
  // launch (its mark), or of another launch.
  std::string inLaunch(const std::string& command) const {
    return "TARNWICK_LAUNCH=" + std::to_string(pid_) + "@" + startedAt_ + " exec " + command;
  }
  static std::string inAnotherLaunch(const std::string& command) {
    return "TARNWICK_LAUNCH=1@2030-01-01T00:00:00Z exec " + command;
  }

  std::vector<pid_t> helpers_;
  pid_t pid_ = -1;
  std::string startedAt_;

  std::unique_ptr<PtySession> startConsole(std::vector<std::string> env = {"TERM=xterm-256color"}) {
    auto pty = start(std::move(env));
    EXPECT_TRUE(pty->waitForText("Tarnwick Console - Status"));
    return pty;
  }

  Children children_;
};

TEST_F(Console, LiveRecordOpensTheConsoleAndNavigationWraps) {
  const pid_t agent = recordAgent();
  const TmuxServer tmux;  // a tmux server of its own, with no session
  auto pty = startConsole({"TERM=xterm-256color", tmux.environment()});
  EXPECT_TRUE(pty->waitForText("● Agent claude is running"));
  EXPECT_TRUE(pty->waitForText("  PID:      " + std::to_string(agent)));
  EXPECT_TRUE(pty->waitForText("► Stop Current Agent"));
  // No tmux session of that name: no hint to attach to it.
  EXPECT_EQ(pty->screenText().find("Hint:"), std::string::npos) << pty->screenText();
  pty->press(kUp);
  ASSERT_TRUE(pty->waitForText("► Setup Another Agent"));
  pty->press("j");
  ASSERT_TRUE(pty->waitForText("► Stop Current Agent"));
  pty->press(kEsc);  // nothing
  pty->press("k");
  ASSERT_TRUE(pty->waitForText("► Setup Another Agent"));
  EXPECT_TRUE(pty->waitForText("Tarnwick Console - Status"));
  const auto before = readFile(statePath());
  pty->press("q");
  expectCleanExit(*pty);
  EXPECT_EQ(readFile(statePath()), before);
  // The next start opens the console again while the agent lives.
  auto again = startConsole();
  again->press("\x03");
  expectCleanExit(*again);
}

// The session of the agent's name that the launch runs in goes with it;
// another session stays.
TEST_F(Console, StopKillsTheWholeAgentAndItsTmuxSession) {
  const TmuxServer tmux;
  const pid_t agent = recordAgent();
  const std::vector<pid_t> helpers = helpers_;
  ASSERT_EQ(helpers.size(), 2u);
  ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "tarnwick-claude", inLaunch("sleep 1002")}), 0);
  ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "tarnwick-claude-other", "sleep 1000"}), 0);

  auto pty = startConsole({"TERM=xterm-256color", tmux.environment()});
  EXPECT_TRUE(
      pty->waitForText("Hint: To attach via tmux later, run `tmux attach -t tarnwick-claude`"));
  pty->press(kEnter);
  confirmStop(*pty);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  EXPECT_TRUE(pty->waitForText("●  OpenRouter (API Key Required)"));
  EXPECT_TRUE(children_.reapKilled(agent));
  for (pid_t helper : helpers)
    EXPECT_TRUE(waitUntilTrue([&] { return processGone(helper); }));
  EXPECT_NE(tmux.run({"has-session", "-t", "=tarnwick-claude"}), 0);
  EXPECT_EQ(tmux.run({"has-session", "-t", "=tarnwick-claude-other"}), 0);  // another session stays
  const auto state = readFile(statePath());
  ASSERT_TRUE(state);
  EXPECT_NE(state->find("\"is_running\": false"), std::string::npos);
  EXPECT_NE(state->find("\"agent\": \"claude\""), std::string::npos);
  pty->press("q");
  expectCleanExit(*pty);
  expectNextStartOpensProviders();
}

// Two launches of one agent in the session of its name (the second set up
// from a window of the first's session): Stop of one leaves the session and
// the other launch; a session of that name the launch does not run in is
// left too.
TEST_F(Console, StopLeavesASessionThatHoldsAnotherLaunch) {
  for (const bool another : {true, false}) {
    SCOPED_TRACE(another ? "another launch in it" : "not the launch's");
    const TmuxServer tmux;
    const pid_t agent = recordAgent();
    ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "tarnwick-claude",
                        another ? inLaunch("sleep 1002") : "sleep 1002"}),
              0);
    if (another) {
      ASSERT_EQ(tmux.run({"new-window", "-t", "=tarnwick-claude", inAnotherLaunch("sleep 1003")}),
                0);
    }
    auto pty = startConsole({"TERM=xterm-256color", tmux.environment()});
    pty->press(kEnter);
    confirmStop(*pty);
    ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
    EXPECT_TRUE(children_.reapKilled(agent));
    EXPECT_EQ(tmux.run({"has-session", "-t", "=tarnwick-claude"}), 0);
    pty->press("q");
    expectCleanExit(*pty);
  }
}

// A tmux server that does not answer (stopped, as by a debugger) freezes
// neither the console's start, nor its keys, nor Stop: each question to it
// is given up after a moment.
TEST_F(Console, AStoppedTmuxServerFreezesNothing) {
  const TmuxServer tmux;
  const pid_t agent = recordAgent();
  ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "tarnwick-claude", inLaunch("sleep 1002")}), 0);
  const pid_t server = std::stoi(tmux.ask({"display-message", "-p", "#{pid}"}).output);
  ASSERT_GT(server, 1);
  ASSERT_EQ(kill(server, SIGSTOP), 0);
  struct Continue {
    pid_t pid;
    ~Continue() { kill(pid, SIGCONT); }
  } resume{server};
  auto quits = startConsole({"TERM=xterm-256color", tmux.environment()});
  quits->press("q");
  expectCleanExit(*quits);
  auto stops = startConsole({"TERM=xterm-256color", tmux.environment()});
  stops->press(kEnter);
  confirmStop(*stops);
  ASSERT_TRUE(stops->waitForText("Step 1: Choose Provider")) << stops->screenText();
  EXPECT_TRUE(children_.reapKilled(agent));
  stops->signal(SIGTERM);
  expectCleanExit(*stops);
}

TEST_F(Console, StopWithoutTmuxStillSucceeds) {
  TempDir emptyBin;
  const pid_t agent = recordAgent();
  auto pty = startConsole({"TERM=xterm-256color", "PATH=" + emptyBin.str()});
  pty->press(kEnter);
  confirmStop(*pty);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  EXPECT_TRUE(children_.reapKilled(agent));
  for (pid_t helper : helpers_)
    EXPECT_TRUE(waitUntilTrue([&] { return processGone(helper); }));
  const auto state = readFile(statePath());
  ASSERT_TRUE(state) << statePath();
  EXPECT_NE(state->find("\"is_running\": false"), std::string::npos);
  pty->press("q");
  expectCleanExit(*pty);
}

// Setup Another leaves the agent running and its record as it was: a quit
// from the wizard without a launch comes back to the console.
TEST_F(Console, SetupAnotherLeavesTheAgentRunning) {
  const pid_t agent = recordAgent();
  const auto before = readFile(statePath());
  auto pty = startConsole();
  pty->press(kDown);
  pty->press(kDown);
  ASSERT_TRUE(pty->waitForText("► Setup Another Agent"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  EXPECT_EQ(kill(agent, 0), 0);
  EXPECT_EQ(readFile(statePath()), before);
  pty->press("q");
  expectCleanExit(*pty);
  auto next = startConsole();
  next->press("q");
  expectCleanExit(*next);
}

// The agent ended after the console opened: Stop signals nothing and
// leaves the user's tmux session of that name alone.
TEST_F(Console, StopOfAnAgentThatEndedLeavesTmuxAlone) {
  const TmuxServer tmux;
  ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "tarnwick-claude", "sleep 1000"}), 0);
  const pid_t agent = recordAgent();
  auto pty = startConsole({"TERM=xterm-256color", tmux.environment()});
  kill(-agent, SIGKILL);
  EXPECT_TRUE(children_.reapKilled(agent));
  pty->press(kEnter);
  confirmStop(*pty);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  EXPECT_EQ(tmux.run({"has-session", "-t", "=tarnwick-claude"}), 0);
  const auto state = readFile(statePath());
  ASSERT_TRUE(state) << statePath();
  EXPECT_NE(state->find("\"is_running\": false"), std::string::npos);
  pty->press("q");
  expectCleanExit(*pty);
}

TEST_F(Console, ControlCharactersFromTheFileAreNotSentToTheTerminal) {
  std::string startedAt;
  const pid_t agent = children_.plantAgent({"sleep", "1000"}, startedAt);
  writeFile(statePath(),
            stateJson(true, agent, "x\\u001b]2;pwned\\u0007\\u001b[31mred", startedAt));
  auto pty = startConsole();
  EXPECT_TRUE(pty->waitForText("is running"));
  EXPECT_EQ(pty->rawOutput().find("\x1b]2;pwned"), std::string::npos);
  EXPECT_EQ(pty->rawOutput().find("\x1b[31m"), std::string::npos);
  EXPECT_TRUE(pty->waitForText("● Agent x�]2;pwned��[31mred is running"));
  pty->press("q");
  expectCleanExit(*pty);
}

}  // namespace

namespace {

using namespace testing_support;

// The status box's right border stays in its column in a terminal that
// draws the warning sign one column wide (libvterm, like xterm).
TEST_F(Console, TheWarningBoxKeepsItsRightBorder) {
  recordAgent();
  auto pty = startConsole();
  int row = -1;
  for (int r = 0; r < 50 && row < 0; ++r) {
    if (pty->row(r).find("WARNING") != std::string::npos)
      row = r;
  }
  ASSERT_GE(row, 0) << pty->screenText();
  EXPECT_EQ(pty->cell(row, 64).text, "│") << pty->row(row);
  EXPECT_EQ(pty->cell(row - 1, 64).text, "╮");
  EXPECT_EQ(pty->cell(row, 6).text, "W");  // "│ ⚠️  " then the word
  pty->press("q");
  expectCleanExit(*pty);
}

}  // namespace
