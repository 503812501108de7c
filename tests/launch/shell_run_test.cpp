// The composed command text run by real bash and real zsh, with small
// scripts on PATH standing in for the agents (which need the network).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "launch/launch_plan.hpp"
#include "processes.hpp"
#include "pty_session.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"
#include "text.hpp"
#include "tui/display_width.hpp"

namespace launch {
namespace {

using namespace testing_support;

std::string readText(const std::filesystem::path& path) {
  return readFile(path).value_or("");
}

// The programs the command text and the stand-ins use, and nothing else:
// an agent installed on the machine is never found in their place.
constexpr const char* kTools[] = {"env", "mkdir", "mv", "rm", "node", "cat", "sleep"};

// What prints the shell's own process id, in each shell's words.
std::string pidCommand(const std::string& shell) {
  return shell.ends_with("fish") ? "echo pid=$fish_pid\r" : "echo pid=$$\r";
}

struct ShellCase {
  std::string shell;
};

class ShellRun : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    for (const char* tool : kTools)
      std::filesystem::create_symlink(std::filesystem::path("/usr/bin") / tool,
                                      tools_.path() / tool);
    // Each stand-in records its arguments and environment, then exits with
    // the status the test asks for.
    for (const char* agent : {"claude", "codex", "opencode"}) {
      const auto path = bin_.path() / agent;
      std::ofstream(path) << "#!/bin/sh\n"
                             "printf '%s\\n' \"$@\" > \"$STANDIN_DIR/args\"\n"
                             "env > \"$STANDIN_DIR/env\"\n"
                             "echo \"$PPID\" > \"$STANDIN_DIR/ppid\"\n"
                             "read -r _ _ _ up _ < /proc/$PPID/stat\n"
                             "echo \"$up\" > \"$STANDIN_DIR/grandparent\"\n"
                             "[ -z \"$STANDIN_SUSPEND\" ] || { kill -TSTP $$; echo resumed; }\n"
                             "[ -z \"$STANDIN_HOLD\" ] || { printf '\\033[?1049h\\033[?25l"
                             "\\033[?2004h'; echo holding; exec sleep 1000; }\n"
                             "exit \"${STANDIN_STATUS:-0}\"\n";
      chmod(path.c_str(), 0755);
    }
    // A known prompt; for zsh, a .zshrc also keeps its first-run wizard away.
    std::ofstream(home_.path() / ".zshrc") << "PS1='ready> '\n";
    std::ofstream(home_.path() / ".bashrc") << "PS1='ready> '\n";
    std::ofstream(home_.path() / ".tcshrc") << "set prompt='ready> '\n";
    writeFile(home_.path() / ".config" / "fish" / "config.fish",
              "set -g fish_greeting\nfunction fish_prompt; echo -n 'ready> '; end\n");
  }

  std::unique_ptr<PtySession> launch(const LaunchInput& input, std::vector<std::string> env) {
    env.push_back("HOME=" + home_.str());
    env.push_back("PATH=" + tools_.str());
    env.push_back("STANDIN_DIR=" + record_.str());
    env.push_back("SHELL=" + GetParam());
    env.push_back("TERM=xterm-256color");
    // The stand-ins stand where the launch looks first.
    const LaunchPlan plan =
        composeLaunch(input, tui::Environment(env), {"https://router.test", bin_.str()});
    PtyOptions options;
    options.argv = plan.argv;
    options.argv[0] = plan.program;
    options.env = plan.env;
    options.workingDirectory = home_.str();
    options.columns = 400;  // the fallback line quotes the whole command line
    return std::make_unique<PtySession>(options);
  }

  std::string recorded(const char* name) const { return readText(record_.path() / name); }

  TempDir bin_, tools_, home_, record_;
};

const LaunchInput kClaude{
    Start::Agent,
    {true, "openrouter", "anthropic/claude-opus-4.6", "claude", "2026-01-02T03:04:05Z", 4321},
    {{"openrouter", "sk-or-v1-standin-key-0123456789"}}};

TEST_P(ShellRun, AgentGetsItsArgumentsAndVariablesAndExitZeroEndsTheShell) {
  auto pty = launch(kClaude, {});
  const auto status = pty->waitExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(recorded("args"),
            "--model\nanthropic/claude-opus-4.6\n--permission-mode\nacceptEdits\n");
  const std::string env = "\n" + recorded("env");
  for (const std::string& line :
       std::vector<std::string>{"OPENROUTER_API_KEY=sk-or-v1-standin-key-0123456789",
                                "ANTHROPIC_AUTH_TOKEN=sk-or-v1-standin-key-0123456789",
                                "ANTHROPIC_BASE_URL=https://router.test/api",
                                "ANTHROPIC_API_KEY=", "TARNWICK_MODEL=anthropic/claude-opus-4.6",
                                "TARNWICK_LAUNCH=4321@2026-01-02T03:04:05Z", "SHELL=" + GetParam(),
                                // The launch's directories first, the inherited PATH after them.
                                "PATH=" + bin_.str() + ":" + tools_.str()}) {
    EXPECT_NE(env.find("\n" + std::string(line) + "\n"), std::string::npos) << line << env;
  }
  // The agent runs as a job of /bin/sh, a child of the shell that
  // replaced the launched process; the line it came in is not handed on.
  EXPECT_EQ(std::stoi(recorded("grandparent")), pty->pid());
  EXPECT_EQ(env.find("TARNWICK_AGENT_LINE"), std::string::npos) << env;
  EXPECT_EQ(pty->screenText().find("Failed to start agent"), std::string::npos);
}

// The lines of a fallback: the agent could not be started (with what
// installs it, when known), or it ran and ended with a status of its own.
std::string notStarted(const std::string& cmdLine, const std::string& install) {
  return "⚠️  Failed to start agent: \"" + cmdLine + "\" (Maybe not installed?)\n" +
         (install.empty() ? "" : "Install it with: " + install + "\n");
}
std::string exited(int status, const std::string& cmdLine) {
  return "⚠️  Agent exited with status " + std::to_string(status) + ": \"" + cmdLine + "\"\n";
}

// The fallback's lines after an empty line, then the user's own shell,
// interactive, in the same process and without the launch's mark: it is
// not the agent.
void expectFallback(PtySession& pty, const std::string& lines, const std::string& shell) {
  ASSERT_TRUE(pty.waitForText("Dropping to shell...")) << pty.screenText();
  const std::string screen = pty.screenText();
  const std::size_t at = screen.find(lines + "Dropping to shell...");
  ASSERT_NE(at, std::string::npos) << screen;
  // An empty line comes first.
  EXPECT_TRUE(at == 1 || screen.substr(at - 2, 2) == "\n\n") << screen;
  EXPECT_EQ(screen[at - 1], '\n');
  // No other line of a fallback shows.
  for (const char* other : {"Install it with", "Failed to start", "exited with status"}) {
    if (lines.find(other) == std::string::npos) {
      EXPECT_EQ(screen.find(other), std::string::npos) << other << "\n" << screen;
    }
  }
  // An interactive shell in the same process: the user's shell.
  ASSERT_TRUE(pty.waitForText("ready>")) << pty.screenText();
  pty.write(pidCommand(shell));
  ASSERT_TRUE(pty.waitForText("pid=" + std::to_string(pty.pid()))) << pty.screenText();
  std::error_code ignored;
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pty.pid()) + "/exe", ignored),
            std::filesystem::canonical(shell));
  const auto environ = readFile("/proc/" + std::to_string(pty.pid()) + "/environ");
  ASSERT_TRUE(environ);
  EXPECT_EQ(environ->find("TARNWICK_LAUNCH="), std::string::npos);
  pty.write("exit\r");
  const auto status = pty.waitExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
}

// Only a command the shell could not find or run (127, 126) is said to be
// maybe not installed; any other status is the agent's own end: a question
// declined (1), ctrl+c (130). Status 0 ends the shell with nothing said.
TEST_P(ShellRun, TheFallbackSaysHowTheAgentEnded) {
  const std::string cmdLine =
      "claude --model anthropic/claude-opus-4.6 --permission-mode acceptEdits";
  const std::string install = "npm install -g @anthropic-ai/claude-code";
  const struct {
    int status;
    std::string lines;
  } cases[] = {{1, exited(1, cmdLine)},
               {2, exited(2, cmdLine)},
               {126, notStarted(cmdLine, install)},
               {127, notStarted(cmdLine, install)},
               {130, exited(130, cmdLine)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    auto pty = launch(kClaude, {"STANDIN_STATUS=" + std::to_string(c.status)});
    expectFallback(*pty, c.lines, GetParam());
    EXPECT_FALSE(recorded("args").empty());
  }
  auto pty = launch(kClaude, {"STANDIN_STATUS=0"});
  const auto status = pty->waitExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(pty->screenText().find("Dropping to shell"), std::string::npos) << pty->screenText();
}

// An agent that suspends itself (its own ctrl+z) does not freeze the
// terminal: the user's shell gets it, and leaving that shell resumes the
// agent, whose end then ends the launch as usual.
TEST_P(ShellRun, ASuspendedAgentGivesTheTerminalBackAndResumes) {
  auto pty = launch(kClaude, {"STANDIN_SUSPEND=1"});
  ASSERT_TRUE(pty->waitForText("The agent is suspended: leave this shell (exit) to resume it."))
      << pty->screenText();
  ASSERT_TRUE(pty->waitForText("ready>")) << pty->screenText();
  pty->write("echo in-the-shell\r");
  ASSERT_TRUE(pty->waitForText("in-the-shell\n")) << pty->screenText();
  pty->write("exit\r");
  ASSERT_TRUE(pty->waitForText("resumed")) << pty->screenText();
  const auto status = pty->waitExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

TEST_P(ShellRun, AgentMissingFallsBackToAnInteractiveShell) {
  std::filesystem::remove(bin_.path() / "codex");
  const LaunchInput codex{
      Start::Agent, {true, "openai", "o3-mini", "codex", "", 0}, {{"openai", "sk-x"}}};
  auto pty = launch(codex, {});
  expectFallback(
      *pty,
      notStarted(
          "codex -m o3-mini -c model_provider=openai-api -c "
          "'model_providers.openai-api={name=\"OpenAI\",base_url=\"https://api.openai.com/v1\","
          "env_key=\"OPENAI_API_KEY\",wire_api=\"responses\"}'",
          "npm install -g @openai/codex"),
      GetParam());
}

// The fallback's lines are the program's own (no "/bin/sh: 1: eval: codex:
// not found" before them), each broken at spaces to fit the terminal.
TEST_P(ShellRun, TheFallbackLinesFitTheTerminal) {
  std::filesystem::remove(bin_.path() / "codex");
  LaunchInput codex{
      Start::Agent, {true, "openai", "o3-mini", "codex", "", 0}, {{"openai", "sk-x"}}};
  codex.columns = 100;
  auto pty = launch(codex, {});
  ASSERT_TRUE(pty->waitForText("Dropping to shell...")) << pty->screenText();
  ASSERT_TRUE(pty->waitForText("ready>")) << pty->screenText();
  const std::string raw = pty->rawOutput();
  EXPECT_EQ(raw.find("not found"), std::string::npos) << raw;
  const std::size_t from = raw.find("⚠️  Failed to start agent: \"codex -m o3-mini");
  const std::size_t to = raw.find("Dropping to shell...");
  ASSERT_NE(from, std::string::npos) << raw;
  ASSERT_LT(from, to);
  // Broken at its spaces (inside a word only one wider than a row), and
  // nothing lost: the same characters, spaces aside.
  const auto unspaced = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  std::string rows;
  for (const std::string& line : splitLines(raw.substr(from, to - from))) {
    const std::string row = line.substr(0, line.find('\r'));
    EXPECT_LE(tui::textWidth(row, false), 100) << row;
    rows += row;
  }
  EXPECT_EQ(
      unspaced(rows),
      unspaced("⚠️  Failed to start agent: \"codex -m o3-mini -c model_provider=openai-api "
               "-c 'model_providers.openai-api={name=\"OpenAI\",base_url=\"https://"
               "api.openai.com/v1\",env_key=\"OPENAI_API_KEY\",wire_api=\"responses\"}'\" "
               "(Maybe not installed?)Install it with: npm install -g @openai/codex"));
  pty->write("exit\r");
  ASSERT_TRUE(pty->waitExit());
}

// A stop from the console sends SIGTERM to every process of the launch:
// the launch's shell, once the agent has ended, gives the terminal back
// from the agent's modes, says so in one line and ends with status 143, so
// that the shell the program was started from shows its prompt rather
// than "Terminated" over the agent's screen.
TEST_P(ShellRun, AStopFromTheConsoleGivesTheTerminalBack) {
  auto pty = launch(kClaude, {"STANDIN_HOLD=1"});
  ASSERT_TRUE(pty->waitForText("holding")) << pty->screenText();
  ASSERT_TRUE(pty->altScreen());
  // As Stop does, the launch's shell first: signalled after the agent, a
  // shell on a busy machine may see the agent end before its own signal,
  // and go on to the fallback.
  std::vector<pid_t> launch = {pty->pid()};
  for (pid_t pid : descendantsOf(pty->pid()))
    launch.push_back(pid);
  for (pid_t pid : launch)
    kill(pid, SIGTERM);
  const auto status = pty->waitExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 143);
  EXPECT_FALSE(pty->altScreen());
  EXPECT_TRUE(pty->cursorVisible());
  EXPECT_TRUE(pty->waitForText("claude was stopped from the console")) << pty->screenText();
  EXPECT_EQ(pty->screenText().find("Terminated"), std::string::npos) << pty->screenText();
  const std::string raw = pty->rawOutput();
  EXPECT_NE(raw.find("\x1b[?2004l", raw.find("holding")), std::string::npos);
}

TEST_P(ShellRun, ManagedProviderWithoutItsVariablesWarnsFirst) {
  const LaunchInput managed{Start::Agent, {true, "tarnwick", "kimi-k2.5", "opencode", "", 0}, {}};
  auto pty = launch(managed, {});
  ASSERT_TRUE(pty->waitExit());
  EXPECT_EQ(
      pty->row(0).rfind("⚠️  WARNING: Tarnwick requires the virtual machine to inject", 0), 0u)
      << pty->screenText();
  EXPECT_EQ(recorded("args"), "-m\nopenrouter/moonshotai/kimi-k2.5\n");
}

TEST_P(ShellRun, PlainShellGetsTheProvidersVariablesInAnInteractiveShell) {
  const LaunchInput shell{Start::Shell,
                          {false, "gemini", "gemini-3-flash-preview", "shell", "", 0},
                          {{"gemini", "AIzaStandin"}}};
  auto pty = launch(shell, {});
  ASSERT_TRUE(pty->waitForText("ready>")) << pty->screenText();
  pty->write("echo key=$GEMINI_API_KEY model=$TARNWICK_MODEL\r");
  ASSERT_TRUE(pty->waitForText("key=AIzaStandin model=gemini-3-flash-preview"));
  pty->write("exit\r");
  ASSERT_TRUE(pty->waitExit());
}

// With PATH empty or unset, an agent planted in the working directory never
// runs: the inherited PATH is appended only when not empty, and an unset one
// is handed on as a standard PATH (bash's built-in default ends in ".").
TEST_P(ShellRun, AnEmptyPathNeverReachesTheWorkingDirectory) {
  const auto planted = home_.path() / "claude";
  std::ofstream(planted) << "#!/bin/sh\ntouch \"$HOME/planted-ran\"\n";
  chmod(planted.c_str(), 0755);
  for (const char* path : {"PATH=", ""}) {
    std::vector<std::string> env = {"HOME=" + home_.str(), "SHELL=" + GetParam(),
                                    "TERM=xterm-256color", "STANDIN_DIR=" + record_.str(),
                                    "STANDIN_STATUS=1"};
    if (*path != '\0')
      env.push_back(path);
    const LaunchPlan plan =
        composeLaunch({Start::Agent, {true, "anthropic", "claude-opus-4.6", "claude", "", 0}, {}},
                      tui::Environment(env), {"https://router.test", bin_.str()});
    PtyOptions options;
    options.argv = plan.argv;
    options.argv[0] = plan.program;
    options.env = plan.env;
    options.workingDirectory = home_.str();
    PtySession pty(options);
    EXPECT_TRUE(pty.waitForText("Dropping to shell...")) << pty.screenText();
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "planted-ran")) << path;
  }
}

// bash and zsh run the command text themselves; fish and tcsh are no POSIX
// shells: /bin/sh runs it, and they are what the user gets interactively.
INSTANTIATE_TEST_SUITE_P(Shells, ShellRun,
                         ::testing::Values("/bin/bash", "/usr/bin/zsh", "/usr/bin/fish",
                                           "/usr/bin/tcsh"),
                         [](const auto& info) {
                           return std::filesystem::path(info.param).filename().string();
                         });

}  // namespace
}  // namespace launch
