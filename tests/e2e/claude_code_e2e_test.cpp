// The real Claude Code, launched through the wizard with a stored Anthropic
// key, in a network namespace with only loopback so nothing leaves the
// machine. The preconfiguration exists so that Claude Code starts at its
// own trust question or prompt, never at its first-run theme picker or its
// question about the API key.
#include <gtest/gtest.h>
#include <signal.h>

#include "agents.hpp"
#include "e2e_fixture.hpp"

namespace {

using namespace testing_support;

using ClaudeCode = ProgramTest;

TEST_F(ClaudeCode, StartsPastOnboardingAndKeyApproval) {
  std::string why;
  const auto bin = agentsForNamespaceTest(why);
  if (!bin)
    GTEST_SKIP() << why;

  writeFile(configDir() / "secrets.json",
            "{\n  \"anthropic\": \"sk-ant-api03-e2e-test-key-000000000000000000000000\"\n}");
  TempDir work;
  PtyOptions options;
  options.argv = {"/usr/bin/unshare", "-n", TARNWICK_BINARY};
  options.env = {"HOME=" + home_.str(), "TERM=xterm-256color", "SHELL=/bin/bash",
                 "PATH=/usr/bin:/bin:" + bin->string()};
  options.workingDirectory = work.str();
  options.columns = 120;
  options.rows = 40;
  PtySession pty(options);
  ASSERT_TRUE(pty.waitForText("Step 1: Choose Provider"));
  pty.press(kDown);
  pty.press(kEnter);  // Anthropic: the stored key is in the field
  ASSERT_TRUE(pty.waitForText("Press Enter to use existing key"));
  pty.press(kEnter);
  ASSERT_TRUE(pty.waitForText("Step 2: Choose Model (Anthropic)"));
  pty.press(kEnter);
  ASSERT_TRUE(pty.waitForText("Step 3: Choose Agent"));
  pty.press(kDown);
  pty.press(kEnter);
  ASSERT_TRUE(pty.waitForText("◇  Agent: Claude Code"));
  pty.press(kEnter);

  const auto reached = [&] {
    const std::string screen = pty.screenText();
    return screen.find("trust this folder") != std::string::npos ||
           screen.find("for shortcuts") != std::string::npos;
  };
  bool shownForbidden = false;
  const bool ok = pty.waitUntil(
      [&] {
        const std::string screen = pty.screenText();
        shownForbidden |= screen.find("Choose the text style") != std::string::npos ||
                          screen.find("Do you want to use this API key") != std::string::npos;
        return reached() || shownForbidden;
      },
      std::chrono::seconds(60));
  EXPECT_TRUE(ok && !shownForbidden) << pty.screenText();

  // End the agent by its process id, and the shell with it.
  for (pid_t pid : descendantsOf(pty.pid()))
    kill(pid, SIGKILL);
  kill(pty.pid(), SIGKILL);
  pty.waitExit();
}

}  // namespace
