// An agent that outlives the connection, end to end with real tmux: a
// launch in a session of its own on the program's tmux server survives the
// hang-up a dropped SSH link causes, the next start attaches back to it in
// one enter, and Stop asks before it ends the agent, its session and its
// server. A stand-in agent draws a screen and counts the keys it gets; the
// user's own tmux server is never touched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e_fixture.hpp"

namespace {

using namespace testing_support;

constexpr std::string_view kKey = "sk-or-v1-managed-key-of-the-vm-0123456789";

class Durable : public ProgramTest {
 protected:
  void SetUp() override {
    linkLaunchTools(tools_.path());
    writeFile(home_.path() / ".bashrc", "PS1='ready> '\n");
    // The stand-in: the alternate screen and a count of the keys it read.
    const auto agent = agents_.path() / "claude";
    writeFile(agent,
              "#!/bin/bash\nprintf '\\033[?1049h'\nn=0\n"
              "while :; do printf '\\033[H\\033[2JStand-in agent: %d keys\\n' \"$n\"; "
              "IFS= read -rsn1 k || exit 0; n=$((n+1)); done\n");
    chmod(agent.c_str(), 0755);
    // The user's own tmux server, with a session of theirs.
    ASSERT_EQ(users_.run({"-f", "/dev/null", "new-session", "-d", "-s", "mine"}), 0);
  }
  void TearDown() override {
    // Whatever a failed test left: the program's servers and their panes.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(configDir() / "tmux", ignored)) {
      runDetached({"/usr/bin/tmux", "-S", entry.path().string(), "kill-server"}, {});
    }
    // The user's server is as they left it.
    EXPECT_EQ(userSessions(), "mine\n");
  }

  std::string userSessions() const {
    return runDetached({"/usr/bin/tmux", "list-sessions", "-F", "#{session_name}"},
                       {users_.environment()})
        .output;
  }

  // The program as a user over SSH starts it: remote, so a launch
  // outlives the connection unless told otherwise.
  std::unique_ptr<PtySession> startProgram(std::vector<std::string> extra = {}) {
    PtyOptions options;
    options.argv = {TARNWICK_TEST_BINARY};
    options.env = {"HOME=" + home_.str(),
                   "TERM=xterm-256color",
                   "SHELL=/bin/bash",
                   "SSH_CONNECTION=192.0.2.7 50022 192.0.2.1 22",
                   "TARNWICK_LLM_KEY=" + std::string(kKey),
                   users_.environment(),
                   "PATH=" + agents_.str() + ":" + tools_.str()};
    for (const std::string& entry : extra) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      std::erase_if(options.env, [&name](const std::string& e) { return e.starts_with(name); });
      options.env.push_back(entry);
    }
    options.columns = 120;
    options.rows = 40;
    return std::make_unique<PtySession>(options);
  }

  // The highlighted row of a list.
  static std::string highlighted(const PtySession& pty) {
    for (const std::string& row : splitLines(pty.screenText())) {
      if (row.starts_with("●  "))
        return row;
    }
    return {};
  }

  // Moves the highlight to the row that shows `label`, one key at a time,
  // each waited for, then enter.
  static void choose(PtySession& pty, const std::string& label) {
    ASSERT_TRUE(pty.waitUntil([&] { return !highlighted(pty).empty(); })) << pty.screenText();
    for (int i = 0; i < 12 && !highlighted(pty).starts_with("●  " + label); ++i) {
      const std::string before = highlighted(pty);
      pty.press(kDown);
      ASSERT_TRUE(pty.waitUntil([&] { return highlighted(pty) != before; })) << pty.screenText();
    }
    ASSERT_TRUE(highlighted(pty).starts_with("●  " + label)) << label << "\n" << pty.screenText();
    pty.press(kEnter);
  }

  // From the first screen to "Ready to Launch" for Claude Code through the
  // managed provider.
  static void toConfirmation(PtySession& pty) {
    ASSERT_TRUE(pty.waitForText("Step 1: Choose Provider")) << pty.screenText();
    choose(pty, "Tarnwick (Managed)");
    ASSERT_TRUE(pty.waitForText("Step 2: Choose Model"));
    pty.press(kEnter);
    ASSERT_TRUE(pty.waitForText("Step 3: Choose Agent"));
    choose(pty, "Claude Code");
    ASSERT_TRUE(pty.waitForText("Ready to Launch"));
  }

  // The launch recorded last: its process and its tmux session.
  store::SessionState lastLaunch() const {
    store::SessionState s;
    store::loadState(configDir().string(), s);
    return s;
  }

  std::string socketOf(const std::string& session) const {
    return (configDir() / "tmux" / session).string();
  }
  int askServer(const std::string& session, std::vector<std::string> args) const {
    args.insert(args.begin(), {"/usr/bin/tmux", "-S", socketOf(session)});
    return runDetached(args, {}).status.code;
  }

  // Every process's command line: none may hold the key, at any moment.
  static void expectNoKeyInAnyCommandLine() {
    for (const auto& [pid, parent] : processParents()) {
      const auto cmdline = readFile("/proc/" + std::to_string(pid) + "/cmdline");
      if (cmdline) {
        EXPECT_EQ(cmdline->find(kKey.substr(10)), std::string::npos) << pid << ": " << *cmdline;
      }
    }
  }

  TempDir tools_, agents_;
  TmuxServer users_;
};

// The launch, the hang-up, the way back, a detach, and a Stop that asks.
TEST_F(Durable, AnAgentOutlivesAHangUpAndTheConsoleTakesYouBack) {
  auto first = startProgram();
  toConfirmation(*first);
  ASSERT_TRUE(
      first->waitForText("Keeps running if this connection drops (tmux session tarnwick-claude)"))
      << first->screenText();
  EXPECT_TRUE(first->waitForText("detach from tmux with ctrl+b d"));
  first->press(kEnter);
  ASSERT_TRUE(first->waitForText("Stand-in agent: 0 keys")) << first->screenText();
  // Keys to the agent go through the terminal's tmux client: each is
  // written and waited for on the agent's screen.
  for (int n : {1, 2, 3}) {
    first->write("x");
    ASSERT_TRUE(first->waitForText("Stand-in agent: " + std::to_string(n) + " keys"))
        << first->screenText();
  }
  expectNoKeyInAnyCommandLine();
  const store::SessionState launch = lastLaunch();
  EXPECT_EQ(launch.TmuxSession, "tarnwick-claude");
  EXPECT_NE(launch.PID, first->pid());  // the pane's process, not the client's
  // The pane hears a hang-up and a TERM: the launch held them while it
  // wrote its files, and passed none of that on.
  const auto status = readFile("/proc/" + std::to_string(launch.PID) + "/status");
  ASSERT_TRUE(status);
  const std::size_t blocked = status->find("\nSigBlk:\t");
  ASSERT_NE(blocked, std::string::npos) << *status;
  const unsigned long long mask = std::stoull(status->substr(blocked + 9, 16), nullptr, 16);
  for (const int signo : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
    EXPECT_EQ(mask & (1ULL << (signo - 1)), 0u) << signo << "\n" << *status;
  struct stat dir {};
  ASSERT_EQ(stat((configDir() / "tmux").c_str(), &dir), 0);
  EXPECT_EQ(dir.st_mode & 0777, 0700u);

  // The connection drops: the terminal hangs up, its tmux client ends, the
  // agent lives on.
  first->closeTerminal();
  ASSERT_TRUE(first->waitExit());
  EXPECT_FALSE(processGone(static_cast<pid_t>(launch.PID)));

  auto back = startProgram();
  ASSERT_TRUE(back->waitForText("► Attach to claude")) << back->screenText();
  EXPECT_TRUE(back->waitForText("tmux -S ~/.tarnwick/tmux/tarnwick-claude attach"));
  back->press(kEnter);
  ASSERT_TRUE(back->waitForText("Stand-in agent: 3 keys")) << back->screenText();
  back->write("d");
  ASSERT_TRUE(back->waitForText("Stand-in agent: 4 keys")) << back->screenText();
  // ctrl+b, then d: tmux's detach, the d once tmux has taken the prefix.
  // (The test's terminal answers tmux's queries; an answer that arrives
  // around the ctrl+b can take it into a sequence, so it is written again
  // until tmux shows the prefix.)
  const auto prefixTaken = [&] {
    return runDetached({"/usr/bin/tmux", "-S", socketOf("tarnwick-claude"), "list-clients", "-F",
                        "#{client_prefix}"},
                       {})
               .output == "1\n";
  };
  for (int tries = 0; tries < 5 && !prefixTaken(); ++tries) {
    back->write("\x02");
    waitUntilTrue(prefixTaken, 3s);
  }
  ASSERT_TRUE(prefixTaken()) << back->screenText();
  back->write("d");
  const auto detached = back->waitExit();
  ASSERT_TRUE(detached) << back->screenText();
  EXPECT_TRUE(back->waitForText("[detached")) << back->screenText();
  EXPECT_FALSE(processGone(static_cast<pid_t>(launch.PID)));

  // Attached again from one terminal, stopped from another: the attached
  // terminal is given back with one line that says why.
  auto again = startProgram();
  ASSERT_TRUE(again->waitForText("► Attach to claude")) << again->screenText();
  again->press(kEnter);
  ASSERT_TRUE(again->waitForText("Stand-in agent: 4 keys")) << again->screenText();

  auto console = startProgram();
  ASSERT_TRUE(console->waitForText("► Attach to claude")) << console->screenText();
  console->press(kDown);
  ASSERT_TRUE(console->waitForText("► Stop Current Agent"));
  console->press(kEnter);
  ASSERT_TRUE(console->waitForText("Stop claude (started " + launch.StartedAt + ")?"))
      << console->screenText();
  EXPECT_TRUE(console->waitForText("and its tmux session tarnwick-claude."))
      << console->screenText();
  console->press("n");
  ASSERT_TRUE(console->waitUntil(
      [&] { return console->screenText().find("y stops it") == std::string::npos; }));
  EXPECT_FALSE(processGone(static_cast<pid_t>(launch.PID)));
  console->press(kEnter);
  confirmStop(*console);
  ASSERT_TRUE(console->waitForText("Stopped claude: ")) << console->screenText();
  EXPECT_TRUE(waitUntilTrue([&] { return processGone(static_cast<pid_t>(launch.PID)); }));
  const auto ended = again->waitExit();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(again->waitForText("claude was stopped from the console")) << again->screenText();
  EXPECT_EQ(again->screenText().find("[exited]"), std::string::npos) << again->screenText();
  // tmux's server gives the terminal back as the client goes.
  EXPECT_TRUE(again->waitUntil([&] { return !again->altScreen() && again->cursorVisible(); }))
      << again->rawOutput();
  EXPECT_TRUE(waitUntilTrue([&] { return askServer("tarnwick-claude", {"list-sessions"}) != 0; }));
  EXPECT_TRUE(waitUntilTrue([&] { return !std::filesystem::exists(socketOf("tarnwick-claude")); }));
  console->press("q");
  expectCleanExit(*console);
}

// Two launches of one agent: two sessions, and a Stop of one leaves the
// other running in its own.
TEST_F(Durable, TwoLaunchesOfOneAgentNeverShareASession) {
  auto first = startProgram();
  toConfirmation(*first);
  first->press(kEnter);
  ASSERT_TRUE(first->waitForText("Stand-in agent: 0 keys")) << first->screenText();
  const store::SessionState one = lastLaunch();

  auto second = startProgram();
  ASSERT_TRUE(second->waitForText("► Attach to claude")) << second->screenText();
  for (int i = 0; i < 3; ++i)
    second->press(kDown);
  ASSERT_TRUE(second->waitForText("► Setup Another Agent"));
  second->press(kEnter);
  toConfirmation(*second);
  ASSERT_TRUE(second->waitForText("(tmux session tarnwick-claude-2)")) << second->screenText();
  second->press(kEnter);
  ASSERT_TRUE(second->waitForText("Stand-in agent: 0 keys")) << second->screenText();
  const store::SessionState two = lastLaunch();
  EXPECT_EQ(two.TmuxSession, "tarnwick-claude-2");
  second->closeTerminal();
  ASSERT_TRUE(second->waitExit());

  // The console highlights the latest; its Stop leaves the first running.
  auto console = startProgram();
  ASSERT_TRUE(console->waitForText("● 2 agents are running")) << console->screenText();
  console->press(kDown);
  ASSERT_TRUE(console->waitForText("► Stop Current Agent"));
  console->press(kEnter);
  ASSERT_TRUE(console->waitForText("and its tmux session tarnwick-claude-2."))
      << console->screenText();
  confirmStop(*console);
  ASSERT_TRUE(console->waitForText("Stopped claude: ")) << console->screenText();
  EXPECT_TRUE(waitUntilTrue([&] { return processGone(static_cast<pid_t>(two.PID)); }));
  EXPECT_FALSE(processGone(static_cast<pid_t>(one.PID)));
  EXPECT_EQ(askServer("tarnwick-claude", {"has-session", "-t", "=tarnwick-claude"}), 0);
  first->pump();
  EXPECT_TRUE(first->waitForText("Stand-in agent: 0 keys"));

  // Set up from that console, turned to end with this terminal: a launch
  // of no session of its own, whatever the record it was set up from had.
  ASSERT_TRUE(console->waitForText("● Agent claude is running")) << console->screenText();
  for (int i = 0; i < 3; ++i)
    console->press(kDown);
  ASSERT_TRUE(console->waitForText("► Setup Another Agent"));
  console->press(kEnter);
  toConfirmation(*console);
  console->press("t");
  ASSERT_TRUE(console->waitForText("│  Ends with this terminal")) << console->screenText();
  console->press(kEnter);
  ASSERT_TRUE(console->waitForText("Stand-in agent: 0 keys")) << console->screenText();
  const store::SessionState three = lastLaunch();
  EXPECT_EQ(three.TmuxSession, "");
  EXPECT_EQ(three.PID, console->pid());
  endLaunch(*console);
}

// An agent that failed leaves the user in a shell in its session: the next
// launch gets a session of its own, and the confirmation names that one.
TEST_F(Durable, ASessionWhoseAgentFellBackToAShellKeepsItsName) {
  writeFile(agents_.path() / "claude", "#!/bin/sh\nexit 1\n");
  auto first = startProgram();
  toConfirmation(*first);
  first->press(kEnter);
  ASSERT_TRUE(first->waitForText("ready>")) << first->screenText();  // the fallback shell
  first->closeTerminal();
  ASSERT_TRUE(first->waitExit());
  auto next = startProgram();
  toConfirmation(*next);
  EXPECT_TRUE(next->waitForText("(tmux session tarnwick-claude-2)")) << next->screenText();
  next->press(kEnter);
  ASSERT_TRUE(next->waitForText("ready>")) << next->screenText();
  EXPECT_EQ(lastLaunch().TmuxSession, "tarnwick-claude-2");
}

// A start inside tmux (in a pane of the user's) attaches to an agent's own
// session all the same, shown in that pane.
TEST_F(Durable, AttachFromInsideTmuxShowsTheSessionInThePane) {
  auto first = startProgram();
  toConfirmation(*first);
  first->press(kEnter);
  ASSERT_TRUE(first->waitForText("Stand-in agent: 0 keys")) << first->screenText();
  first->closeTerminal();
  ASSERT_TRUE(first->waitExit());
  auto inside = startProgram({"TMUX=/tmp/tmux-0/default,4242,0"});
  ASSERT_TRUE(inside->waitForText("► Attach to claude")) << inside->screenText();
  inside->press(kEnter);
  ASSERT_TRUE(inside->waitForText("Stand-in agent: 0 keys")) << inside->screenText();
}

// Inside tmux the pane already outlives the connection, and without tmux
// nothing can: the launch is as it always was (the shell replaces the
// program in this terminal), and the confirmation says so.
TEST_F(Durable, InsideTmuxAndWithoutItTheAgentRunsInThisTerminal) {
  const TempDir noTmux;
  linkLaunchTools(noTmux.path(), "tmux");
  const struct {
    std::vector<std::string> env;
    std::string row;
  } cases[] = {
      {{"TMUX=/tmp/tmux-0/default,1,0"},
       "Runs in this tmux pane, which keeps it running if the connection drops"},
      {{"PATH=" + agents_.str() + ":" + noTmux.str()},
       "Ends with this terminal (apt-get install tmux keeps it running if the connection drops)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto pty = startProgram(c.env);
    toConfirmation(*pty);
    ASSERT_TRUE(pty->waitForText(c.row)) << pty->screenText();
    pty->press("t");  // changes nothing here
    pty->press(kEnter);
    ASSERT_TRUE(pty->waitForText("Stand-in agent: 0 keys")) << pty->screenText();
    const store::SessionState launch = lastLaunch();
    EXPECT_EQ(launch.TmuxSession, "");
    EXPECT_EQ(launch.PID, pty->pid());  // the shell that replaced the program
    endLaunch(*pty);
  }
  EXPECT_FALSE(std::filesystem::exists(configDir() / "tmux"));
}

}  // namespace
