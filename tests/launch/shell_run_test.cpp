// The composed command text run by real bash and real zsh, with small
// scripts on PATH standing in for the agents (which need the network).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "launch/launch_plan.hpp"
#include "pty_session.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

namespace launch {
namespace {

using namespace testing_support;

std::string readText(const std::filesystem::path& path) {
  return readFile(path).value_or("");
}

// The directories that the command text puts in front of PATH: a real agent
// there would shadow the stand-ins.
std::optional<std::string> realAgentOnPath() {
  for (const char* dir :
       {"/root/.asdf/shims", "/root/.bun/bin", "/usr/local/bin", "/usr/bin", "/bin"}) {
    for (const char* agent : {"claude", "codex", "opencode"}) {
      const std::string path = std::string(dir) + "/" + agent;
      if (access(path.c_str(), X_OK) == 0)
        return path;
    }
  }
  return std::nullopt;
}

struct ShellCase {
  std::string shell;
};

class ShellRun : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (auto real = realAgentOnPath())
      GTEST_SKIP() << "a real agent shadows the stand-ins: " << *real;
    // Each stand-in records its arguments and environment, then exits with
    // the status the test asks for.
    for (const char* agent : {"claude", "codex", "opencode"}) {
      const auto path = bin_.path() / agent;
      std::ofstream(path) << "#!/bin/sh\n"
                             "printf '%s\\n' \"$@\" > \"$STANDIN_DIR/args\"\n"
                             "env > \"$STANDIN_DIR/env\"\n"
                             "echo \"$PPID\" > \"$STANDIN_DIR/ppid\"\n"
                             "exit \"${STANDIN_STATUS:-0}\"\n";
      chmod(path.c_str(), 0755);
    }
    // A known prompt; for zsh, a .zshrc also keeps its first-run wizard away.
    std::ofstream(home_.path() / ".zshrc") << "PS1='ready> '\n";
    std::ofstream(home_.path() / ".bashrc") << "PS1='ready> '\n";
  }

  std::unique_ptr<PtySession> launch(const LaunchInput& input, std::vector<std::string> env) {
    env.push_back("HOME=" + home_.str());
    env.push_back("PATH=" + bin_.str() + ":/usr/bin:/bin");
    env.push_back("STANDIN_DIR=" + record_.str());
    env.push_back("SHELL=" + GetParam());
    env.push_back("TERM=xterm-256color");
    const LaunchPlan plan = composeLaunch(input, tui::Environment(env), {"https://router.test"});
    PtyOptions options;
    options.argv = plan.argv;
    options.argv[0] = plan.program;
    options.env = plan.env;
    options.workingDirectory = home_.str();
    options.columns = 400;  // the fallback line quotes the whole command line
    return std::make_unique<PtySession>(options);
  }

  std::string recorded(const char* name) const { return readText(record_.path() / name); }

  TempDir bin_, home_, record_;
};

const LaunchInput kClaude{"agent",
                          {true, "openrouter", "anthropic/claude-opus-4.6", "claude", "", 0},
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
  for (const char* line : {"OPENROUTER_API_KEY=sk-or-v1-standin-key-0123456789",
                           "ANTHROPIC_AUTH_TOKEN=sk-or-v1-standin-key-0123456789",
                           "ANTHROPIC_BASE_URL=https://router.test/api",
                           "ANTHROPIC_API_KEY=", "TARNWICK_MODEL=anthropic/claude-opus-4.6",
                           "TARNWICK_KEY_TAIL=andin-key-0123456789"}) {
    EXPECT_NE(env.find("\n" + std::string(line) + "\n"), std::string::npos) << line << env;
  }
  // The agent's parent is the shell that replaced the launched process.
  EXPECT_EQ(std::stoi(recorded("ppid")), pty->pid());
  EXPECT_EQ(pty->screenText().find("Failed to start agent"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(home_.path() / ".claude" / "settings.json"));
}

void expectFallback(PtySession& pty, const std::string& cmdLine) {
  ASSERT_TRUE(pty.waitForText("Dropping to shell...")) << pty.screenText();
  const std::string screen = pty.screenText();
  const std::string expected = "⚠️  Failed to start agent: \"" + cmdLine +
                               "\" (Maybe not installed?)\nDropping to shell...";
  const std::size_t at = screen.find(expected);
  ASSERT_NE(at, std::string::npos) << screen;
  // An empty line comes first.
  EXPECT_TRUE(at == 1 || screen.substr(at - 2, 2) == "\n\n") << screen;
  EXPECT_EQ(screen[at - 1], '\n');
  // An interactive shell in the same process.
  ASSERT_TRUE(pty.waitForText("ready>")) << pty.screenText();
  pty.write("echo pid=$$\r");
  ASSERT_TRUE(pty.waitForText("pid=" + std::to_string(pty.pid()))) << pty.screenText();
  pty.write("exit\r");
  const auto status = pty.waitExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
}

TEST_P(ShellRun, AgentFailingFallsBackToAnInteractiveShell) {
  auto pty = launch(kClaude, {"STANDIN_STATUS=1"});
  expectFallback(*pty, "claude --model anthropic/claude-opus-4.6 --permission-mode acceptEdits");
  EXPECT_FALSE(recorded("args").empty());
}

TEST_P(ShellRun, AgentMissingFallsBackToAnInteractiveShell) {
  std::filesystem::remove(bin_.path() / "codex");
  const LaunchInput codex{
      "agent", {true, "openai", "o3-mini", "codex", "", 0}, {{"openai", "sk-x"}}};
  auto pty = launch(codex, {});
  expectFallback(
      *pty,
      "codex -m o3-mini -c model_provider=openai-api -c "
      "'model_providers.openai-api={name=\"OpenAI\",base_url=\"https://api.openai.com/v1\","
      "env_key=\"OPENAI_API_KEY\",wire_api=\"responses\"}'");
}

TEST_P(ShellRun, ManagedProviderWithoutItsVariablesWarnsFirst) {
  const LaunchInput managed{"agent", {true, "tarnwick", "kimi-k2.5", "opencode", "", 0}, {}};
  auto pty = launch(managed, {});
  ASSERT_TRUE(pty->waitExit());
  EXPECT_EQ(
      pty->row(0).rfind("⚠️  WARNING: Tarnwick requires the virtual machine to inject", 0), 0u)
      << pty->screenText();
  EXPECT_EQ(recorded("args"), "-m\nopenrouter/moonshotai/kimi-k2.5\n");
}

TEST_P(ShellRun, PlainShellRunsThePreconfigurationThenAnInteractiveShell) {
  const LaunchInput shell{"shell",
                          {false, "gemini", "gemini-3-flash-preview", "shell", "", 0},
                          {{"gemini", "AIzaStandin"}}};
  auto pty = launch(shell, {});
  ASSERT_TRUE(pty->waitForText("ready>")) << pty->screenText();
  pty->write("echo key=$GEMINI_API_KEY model=$TARNWICK_MODEL\r");
  ASSERT_TRUE(pty->waitForText("key=AIzaStandin model=gemini-3-flash-preview"));
  EXPECT_TRUE(std::filesystem::exists(home_.path() / ".claude.json"));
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
                                    "TERM=xterm-256color"};
    if (*path != '\0')
      env.push_back(path);
    const LaunchPlan plan =
        composeLaunch({"agent", {true, "anthropic", "claude-opus-4.6", "claude", "", 0}, {}},
                      tui::Environment(env), {"https://router.test"});
    PtyOptions options;
    options.argv = plan.argv;
    options.argv[0] = plan.program;
    options.env = plan.env;
    options.workingDirectory = home_.str();
    PtySession pty(options);
    EXPECT_TRUE(pty.waitForText("Failed to start agent")) << pty.screenText();
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "planted-ran")) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellRun, ::testing::Values("/bin/bash", "/usr/bin/zsh"),
                         [](const auto& info) {
                           return std::filesystem::path(info.param).filename().string();
                         });

}  // namespace
}  // namespace launch
