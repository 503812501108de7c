// The hand-over end to end: the wizard's last enter replaces the program
// with the user's shell, keeping its process id.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e_fixture.hpp"

namespace {

using namespace testing_support;

class Launch : public ProgramTest {
 protected:
  void SetUp() override {
    // A shell that records how it was started, then ends; named sh, so
    // that the launch takes it for a POSIX shell.
    shell_ = (record_.path() / "sh").string();
    writeFile(shell_,
              "#!/bin/sh\n"
              "echo $$ > \"" +
                  record_.str() +
                  "/pid\"\n"
                  "printf '%s\\n' \"$@\" > \"" +
                  record_.str() +
                  "/args\"\n"
                  "env > \"" +
                  record_.str() + "/env\"\n");
    chmod(shell_.c_str(), 0755);
    writeFile(home_.path() / ".zshrc", "PS1='ready> '\n");
  }

  // Walks to the confirmation of the managed provider's first model with
  // the agent `agentRow` rows down, and confirms.
  void walkAndConfirm(PtySession& pty, int agentRow) {
    ASSERT_TRUE(pty.waitForText("Step 1: Choose Provider"));
    pty.press(kUp);
    pty.press(kEnter);
    ASSERT_TRUE(pty.waitForText("Step 2: Choose Model"));
    pty.press(kEnter);
    ASSERT_TRUE(pty.waitForText("Step 3: Choose Agent"));
    for (int i = 0; i < agentRow; ++i)
      pty.press(kDown);
    pty.press(kEnter);
    ASSERT_TRUE(pty.waitForText("Ready to Launch"));
    pty.press(kEnter);
  }

  TempDir record_;
  std::string shell_;
};

TEST_F(Launch, AgentLaunchRecordsTheProcessThatBecomesTheShell) {
  auto pty = start(
      {"TERM=xterm-256color", "SHELL=" + shell_, "TARNWICK_LLM_KEY=llm-key-of-the-vm-0123456789"});
  walkAndConfirm(*pty, 1);  // Claude Code
  expectCleanExit(*pty);
  EXPECT_NE(pty->screenText().find("Launching agent directly via shell..."), std::string::npos);
  EXPECT_EQ(readFile(record_.path() / "pid"), std::to_string(pty->pid()) + "\n");
  const auto state = readFile(configDir() / "state.json");
  ASSERT_TRUE(state);
  EXPECT_NE(state->find("\"pid\": " + std::to_string(pty->pid()) + "\n}"), std::string::npos);
  EXPECT_NE(state->find("\"is_running\": true"), std::string::npos);
  EXPECT_NE(state->find("\"agent\": \"claude\""), std::string::npos);
  const auto args = readFile(record_.path() / "args");
  ASSERT_TRUE(args);
  EXPECT_EQ(args->rfind("-c\n", 0), 0u);
  // The managed route goes through OpenRouter: Claude Code gets its id.
  EXPECT_NE(args->find("claude --model anthropic/claude-sonnet-4.6 --permission-mode acceptEdits"),
            std::string::npos);
  EXPECT_EQ(args->find("llm-key-of-the-vm"), std::string::npos);
  const auto env = readFile(record_.path() / "env");
  EXPECT_NE(env->find("ANTHROPIC_AUTH_TOKEN=llm-key-of-the-vm-0123456789\n"), std::string::npos);
  EXPECT_NE(env->find("TARNWICK_MODEL=claude-sonnet-4.6\n"), std::string::npos);
  // Claude Code's files were made ready by the program itself, before the
  // exec: the key's tail approved there, and in no variable.
  EXPECT_EQ(env->find("TARNWICK_KEY_TAIL"), std::string::npos);
  const auto claude = readFile(home_.path() / ".claude.json");
  ASSERT_TRUE(claude);
  EXPECT_NE(claude->find("\"approved\": [\n      \"of-the-vm-0123456789\"\n    ]"),
            std::string::npos)
      << *claude;
  EXPECT_NE(claude->find("\"theme\": \"dark\""), std::string::npos) << *claude;
  EXPECT_EQ(readFile(home_.path() / ".claude" / "settings.json"),
            "{\"permissionMode\": \"bypassPermissions\"}\n");
}

// A terminal known to have a light background gives Claude Code its light
// theme, where none is set yet.
TEST_F(Launch, ALightTerminalGetsTheLightTheme) {
  auto pty = start({"TERM=xterm-256color", "SHELL=" + shell_, "COLORFGBG=0;15",
                    "TARNWICK_LLM_KEY=llm-key-of-the-vm-0123456789"});
  walkAndConfirm(*pty, 1);  // Claude Code
  expectCleanExit(*pty);
  const auto state = readFile(home_.path() / ".claude.json");
  ASSERT_TRUE(state);
  EXPECT_NE(state->find("\"theme\": \"light\""), std::string::npos) << *state;
}

// A link that drops as enter is pressed on "Ready to Launch": the hang-up
// comes while the launch writes its records and Claude Code's files, and
// every file is left whole, no temporary file beside them.
TEST_F(Launch, AHangUpAtTheConfirmLeavesOnlyWholeFiles) {
  for (int attempt = 0; attempt < 12; ++attempt) {
    SCOPED_TRACE(attempt);
    auto pty = start({"TERM=xterm-256color", "SHELL=" + shell_,
                      "TARNWICK_LLM_KEY=llm-key-of-the-vm-0123456789"});
    walkAndConfirm(*pty, 1);  // the enter is read: the launch has begun
    pty->signal(SIGHUP);
    ASSERT_TRUE(pty->waitExit());
    for (const auto& dir : {configDir(), home_.path(), home_.path() / ".claude"}) {
      if (!std::filesystem::exists(dir))
        continue;
      for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename();
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << entry.path();
        EXPECT_EQ(name.find(".tarnwick-"), std::string::npos) << entry.path();
      }
    }
  }
}

// The folder's trust is what holds when the launch is confirmed: a folder
// opened to others while "Ready to Launch" was on the screen is not
// trusted, and Claude Code will ask about it.
TEST_F(Launch, AFolderChangedAtTheConfirmationIsNotTrusted) {
  enum class Opened { Never, AtTheConfirmation, BeforeIt };
  for (const Opened when : {Opened::Never, Opened::AtTheConfirmation, Opened::BeforeIt}) {
    SCOPED_TRACE(static_cast<int>(when));
    const bool opened = when != Opened::Never;
    const TempDir work;
    std::filesystem::remove(home_.path() / ".claude.json");
    PtyOptions options;
    options.argv = {TARNWICK_BINARY};
    options.env = baseEnvironment({"TERM=xterm-256color", "HOME=" + home_.str(), "SHELL=" + shell_,
                                   "TARNWICK_LLM_KEY=llm-key-of-the-vm-0123456789"});
    options.workingDirectory = work.str();
    options.columns = 120;
    PtySession pty(options);
    ASSERT_TRUE(pty.waitForText("Step 1: Choose Provider"));
    if (when == Opened::BeforeIt)
      chmod(work.path().c_str(), 0777);
    pty.press(kUp);
    pty.press(kEnter);
    ASSERT_TRUE(pty.waitForText("Step 2: Choose Model"));
    pty.press(kEnter);
    ASSERT_TRUE(pty.waitForText("Step 3: Choose Agent"));
    pty.press(kDown);  // Claude Code
    pty.press(kEnter);
    // The confirmation shows the folder as it is when it is shown.
    ASSERT_TRUE(pty.waitForText(when == Opened::BeforeIt
                                    ? "Claude Code will ask whether you trust it"
                                    : "(trusted for Claude Code)"))
        << pty.screenText();
    if (when == Opened::AtTheConfirmation)
      chmod(work.path().c_str(), 0777);
    pty.press(kEnter);
    expectCleanExit(pty);
    const auto state = readFile(home_.path() / ".claude.json");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->find("\"" + work.str() + "\": {\n      \"hasTrustDialogAccepted\": true") !=
                  std::string::npos,
              !opened)
        << *state;
  }
}

TEST_F(Launch, PlainShellRecordsNoLaunch) {
  auto pty = start({"TERM=xterm-256color", "SHELL=" + shell_});
  walkAndConfirm(*pty, 2);  // Open Shell
  expectCleanExit(*pty);
  EXPECT_NE(pty->screenText().find("Dropping into shell..."), std::string::npos);
  EXPECT_EQ(pty->screenText().find("WARNING: Tarnwick requires"), std::string::npos);
  EXPECT_EQ(readFile(record_.path() / "pid"), std::to_string(pty->pid()) + "\n");
  EXPECT_FALSE(std::filesystem::exists(configDir() / "state.json"));
  EXPECT_FALSE(std::filesystem::exists(configDir() / "secrets.json"));
  const auto args = readFile(record_.path() / "args");
  ASSERT_TRUE(args) << record_.path() / "args";
  EXPECT_NE(args->find("\"$SHELL\" -i"), std::string::npos);
  // Claude Code may be started from this shell: its files are ready.
  EXPECT_TRUE(std::filesystem::exists(home_.path() / ".claude.json"));
}

TEST_F(Launch, UnsetShellMeansZsh) {
  auto pty = start({"TERM=xterm-256color"});
  walkAndConfirm(*pty, 2);
  ASSERT_TRUE(pty->waitForText("Dropping into shell..."));
  ASSERT_TRUE(pty->waitForText("ready>")) << pty->screenText();
  std::error_code ignored;
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pty->pid()) + "/exe", ignored),
            "/usr/bin/zsh");
  pty->write("echo shell=$SHELL\r");
  EXPECT_TRUE(pty->waitForText("shell=/usr/bin/zsh"));
  pty->write("exit\r");
  EXPECT_TRUE(pty->waitExit());
}

// A shell that cannot replace the program is a failure, said on standard
// error with status 1 (not the silent status 0 it once was).
TEST_F(Launch, ShellWithoutSlashIsNotSearchedOnPathAndTheFailureIsSaid) {
  auto pty = start({"TERM=xterm-256color", "SHELL=zsh"});
  walkAndConfirm(*pty, 2);
  const auto status = pty->waitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 1);
  EXPECT_NE(pty->screenText().find("Dropping into shell..."), std::string::npos);
  EXPECT_TRUE(pty->waitForText("tarnwick: cannot start the shell zsh: No such file or directory"));
}

TEST_F(Launch, AFailedAgentHandOffLeavesTheRecordNotRunning) {
  auto pty = start({"TERM=xterm-256color", "SHELL=/nonexistent/zsh"});
  walkAndConfirm(*pty, 0);  // OpenCode
  const auto status = pty->waitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  EXPECT_TRUE(pty->waitForText("tarnwick: cannot start the shell /nonexistent/zsh"));
  const auto state = readFile(configDir() / "state.json");
  ASSERT_TRUE(state);
  EXPECT_NE(state->find("\"is_running\": false"), std::string::npos);
}

}  // namespace

namespace {

using namespace testing_support;

// --version and --help answer without a terminal and end with status 0;
// any other argument is ignored (without a terminal: the one error).
TEST(Arguments, VersionAndHelpAnswerAndOtherOptionsAreRefused) {
  const std::vector<std::string> env = baseEnvironment({"HOME=/nonexistent"});
  const auto version = runDetached({TARNWICK_BINARY, "--version"}, env);
  EXPECT_TRUE(version.status.exited);
  EXPECT_EQ(version.status.code, 0);
  EXPECT_EQ(version.output, "tarnwick " TARNWICK_VERSION_TEXT "\n");
  const auto help = runDetached({TARNWICK_BINARY, "--help"}, env);
  EXPECT_EQ(help.status.code, 0);
  EXPECT_EQ(help.output.rfind(
                "Usage: tarnwick [-h | --help | -V | --version | --keys | --forget PROVIDER]\n", 0),
            0u);
  EXPECT_NE(help.output.find("  --forget PROVIDER  "), std::string::npos);
  EXPECT_NE(help.output.find("TARNWICK_LLM_KEY"), std::string::npos);
  EXPECT_NE(help.output.find("~/.tarnwick/secrets.json"), std::string::npos);
  // The lists come from the catalogue: every provider and every agent's
  // command.
  for (const char* listed : {"OpenRouter, Anthropic, Google Gemini, OpenAI, Tarnwick (Managed)\n",
                             "Claude Code (claude)", "Codex CLI (codex)", "OpenCode (opencode)"})
    EXPECT_NE(help.output.find(listed), std::string::npos) << listed;
  // The short forms do the same.
  EXPECT_EQ(runDetached({TARNWICK_BINARY, "-V"}, env).output, version.output);
  EXPECT_EQ(runDetached({TARNWICK_BINARY, "-h"}, env).output, help.output);
  // Another option: said on standard error with the usage, status 2, and
  // no wizard.
  for (const char* option : {"--bogus", "-x", "-help"}) {
    const auto other =
        runDetached({"/bin/sh", "-c", "exec \"$0\" \"$1\" 2>&1", TARNWICK_BINARY, option}, env);
    EXPECT_TRUE(other.status.exited) << option;
    EXPECT_EQ(other.status.code, 2) << option;
    EXPECT_EQ(
        other.output.rfind("tarnwick: unknown option " + std::string(option) + "\nUsage: ", 0), 0u)
        << other.output;
    EXPECT_EQ(runDetached({TARNWICK_BINARY, option}, env).output, "") << option;  // all on stderr
  }
}

}  // namespace
