// A record in state.json never leads Stop to a process that is not the
// launched agent; the agent is asked to end before it is forced; a Stop
// from inside the agent's own shell gives the terminal back first.
#include <gtest/gtest.h>

#include "e2e_fixture.hpp"

namespace {

using namespace testing_support;

// Shell functions for the scripts below: `record PID MODEL AGENT [STARTED]`
// writes state.json with the agent recorded as running (started at $T by
// default); `agent COMMAND... &` runs a command in the background as a
// launch leaves its agent, with the launch mark of its own id ($!) and $T.
constexpr std::string_view kRecord =
    "mkdir -p \"$HOME/.tarnwick\"; T=${MARKED_AT:-$(date -u +%Y-%m-%dT%H:%M:%SZ)}; "
    "record() { printf '{\"is_running\": true, \"provider\": \"openrouter\", \"model\": \"%s\", "
    "\"agent\": \"%s\", \"started_at\": \"%s\", \"pid\": %s}' \"$2\" \"$3\" "
    "\"${4-$T}\" \"$1\" > \"$HOME/.tarnwick/state.json\"; }; "
    "agent() { T=\"$T\" exec bash -c 'export TARNWICK_LAUNCH=\"$$@$T\"; exec \"$@\"' agent \"$@\"; "
    "}; "
    // `launched PID`: waits until the process shows the environment it was
    // started with (right after a fork it still shows its parent's).
    "launched() { for i in $(seq 10000); do "
    "grep -qz \"^TARNWICK_LAUNCH=$1@\" /proc/$1/environ 2>/dev/null && return; done; }; ";

// The pseudo-terminal's process is bash here, not the program, so keys are
// written and the screen is waited for, rather than pressed.
class Safety : public ProgramTest {
 protected:
  // Runs `script` in bash in the pseudo-terminal, with BIN naming the
  // program; in a private pid namespace when `privatePids`.
  // With `asAgent` the script's own shell carries the launch mark, as the
  // shell a launch execs does (MARKED_AT holds the mark's time).
  std::unique_ptr<PtySession> runScript(const std::string& script, bool privatePids,
                                        std::vector<std::string> env = {}, bool asAgent = false) {
    PtyOptions options;
    const std::string text = std::string(kRecord) + script;
    if (asAgent) {
      options.argv = {"/bin/bash", "-c",
                      "export MARKED_AT=$(date -u +%Y-%m-%dT%H:%M:%SZ); "
                      "exec env TARNWICK_LAUNCH=\"$$@$MARKED_AT\" /bin/bash -c \"$0\"",
                      text};
    } else if (privatePids) {
      options.argv = {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc",
                      "/bin/bash",        "-c",    text};
    } else {
      options.argv = {"/bin/bash", "-c", text};
    }
    env.insert(env.end(), {"TERM=xterm-256color", "HOME=" + home_.str(),
                           std::string("BIN=") + TARNWICK_BINARY});
    options.env = baseEnvironment(std::move(env));
    return std::make_unique<PtySession>(options);
  }
};

struct ForeignCase {
  const char* name;
  const char* plant;   // starts the process U
  const char* record;  // records U, or init
};

void PrintTo(const ForeignCase& c, std::ostream* out) {
  *out << c.name;
}

class ForeignRecords : public Safety, public ::testing::WithParamInterface<ForeignCase> {};

// In a private pid namespace with an unrelated process beside it, a record
// that names init, or a process that is not the agent, opens the wizard,
// and nothing is signalled.
TEST_P(ForeignRecords, OpenTheWizardAndTouchNothing) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a private pid namespace needs root";
  auto pty = runScript(std::string(GetParam().plant) + " & U=$!; " + GetParam().record +
                           "; \"$BIN\"; kill -0 $U && echo UNRELATED-ALIVE; kill $U",
                       true);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider")) << GetParam().name << "\n"
                                                           << pty->screenText();
  pty->write("q");
  EXPECT_TRUE(pty->waitForText("UNRELATED-ALIVE")) << pty->screenText();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForeignRecords,
    ::testing::Values(ForeignCase{"init", "agent sleep 1000", "record 1 m claude"},
                      ForeignCase{"not the agent", "sleep 1000", "record $U m claude"},
                      ForeignCase{"another launch", "agent sleep 1000",
                                  "record $U m claude 2030-01-01T00:00:00Z"},
                      ForeignCase{"no start time", "T= agent sleep 1000",
                                  "launched $U; record $U m claude ''"},
                      ForeignCase{"unparsable start time", "T=yesterday agent sleep 1000",
                                  "launched $U; record $U m claude yesterday"}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Stop asks first: the agent hears SIGTERM and can clean up.
TEST_F(Safety, StopAsksTheAgentToEndFirst) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a private pid namespace needs root";
  auto pty = runScript(
      "agent bash -c 'trap \"echo term > \\\"$HOME/got-term\\\"; exit 0\" TERM; "
      "touch \"$HOME/trap-set\"; sleep 1000 & wait' & A=$!; "
      "launched $A; record $A m claude; \"$BIN\"",
      true);
  ASSERT_TRUE(pty->waitForText("Tarnwick Console - Status")) << pty->screenText();
  // On a busy machine the agent may not have set its trap yet.
  ASSERT_TRUE(waitUntilTrue([&] { return std::filesystem::exists(home_.path() / "trap-set"); }));
  pty->write(kEnter);
  confirmStop(*pty, false);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  EXPECT_TRUE(waitUntilTrue([&] { return readFile(home_.path() / "got-term") == "term\n"; }));
  pty->write("q");
  ASSERT_TRUE(pty->waitExit().has_value());
}

// An agent id with tmux target syntax names no session: "claude:" must not
// end "tarnwick-claude".
TEST_F(Safety, AnAgentIdWithTargetSyntaxEndsNoTmuxSession) {
  const TmuxServer tmux;
  const std::string tmuxEnv = tmux.environment();
  auto pty = runScript(
      "tmux new-session -d -s tarnwick-claude 'sleep 1000'; "
      "agent sleep 1000 & A=$!; launched $A; record $A m 'claude:'; \"$BIN\"; "
      "tmux has-session -t =tarnwick-claude && echo SESSION-KEPT; tmux kill-server",
      false, {tmuxEnv});
  ASSERT_TRUE(pty->waitForText("Tarnwick Console - Status")) << pty->screenText();
  EXPECT_EQ(pty->screenText().find("tmux attach"), std::string::npos);  // no hint to copy
  pty->write(kEnter);
  confirmStop(*pty, false);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->write("q");
  EXPECT_TRUE(pty->waitForText("SESSION-KEPT")) << pty->screenText();
  EXPECT_TRUE(pty->waitExit());  // the script ends its tmux server first
}

// Started from the agent's own shell (the recorded process is the
// program's parent), Stop gives the terminal back and ends the program
// before the shell is stopped: no error, the screen restored.
TEST_F(Safety, StopFromInsideTheAgentsShellGivesTheTerminalBackFirst) {
  // The launch marks the shell it execs: here, bash. Beside the program, a
  // process of the launch (in a session of its own, so no hang-up reaches
  // it) notes the terminal's modes when it is asked to end: by then the
  // terminal must be given back, out of raw mode.
  writeFile(home_.path() / "sentinel",
            "#!/bin/bash\n"
            "trap 'stty -a < \"$1\" > \"$HOME/modes-at-term\" 2>&1; exit 0' TERM\n"
            "echo $$ > \"$HOME/sentinel-ready\"\n"
            "sleep 1000 & wait\n");
  chmod((home_.path() / "sentinel").c_str(), 0755);
  // The sentinel and its sleep go with the test, whatever Stop did.
  struct EndSentinel {
    std::filesystem::path pidFile;
    ~EndSentinel() {
      const auto text = readFile(pidFile);
      if (text && !text->empty())
        kill(-std::stoi(*text), SIGKILL);  // its own session and process group
    }
  } endSentinel{home_.path() / "sentinel-ready"};
  auto pty = runScript(
      "setsid \"$HOME/sentinel\" \"$(tty)\" & record $$ m claude; \"$BIN\"; echo SHELL-SURVIVED",
      false, {}, true);
  ASSERT_TRUE(pty->waitForText("Tarnwick Console - Status")) << pty->screenText();
  ASSERT_TRUE(
      waitUntilTrue([&] { return std::filesystem::exists(home_.path() / "sentinel-ready"); }));
  pty->write(kEnter);
  confirmStop(*pty, false);
  ASSERT_TRUE(
      waitUntilTrue([&] { return std::filesystem::exists(home_.path() / "modes-at-term"); }));
  ASSERT_TRUE(waitUntilTrue([&] {
    return readFile(home_.path() / "modes-at-term").value_or("").find("icanon") !=
           std::string::npos;
  }));
  const std::string modes = readFile(home_.path() / "modes-at-term").value_or("");
  EXPECT_EQ(modes.find("-icanon"), std::string::npos)
      << "the agent was stopped while the terminal was still raw:\n"
      << modes;
  const auto status = pty->waitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->signal, SIGTERM);  // the agent's shell was asked to end
  EXPECT_FALSE(pty->altScreen());
  EXPECT_TRUE(pty->cursorVisible());
  EXPECT_TRUE(sameModes(pty->modes(), pty->initialModes()));
  EXPECT_EQ(pty->screenText().find("Alas"), std::string::npos);
  EXPECT_EQ(pty->screenText().find("SHELL-SURVIVED"), std::string::npos);
  const auto state = readFile(configDir() / "state.json");
  ASSERT_TRUE(state);
  EXPECT_NE(state->find("\"is_running\": false"), std::string::npos);
}

}  // namespace
