// Every screen at the window sizes people have, read back through libvterm:
// what a step leaves on the screen is exactly what a full repaint of it
// draws (no cell of an earlier frame stays), the program's name is on top,
// and the texts a user needs read whole, wrapped where the window is narrow.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e_fixture.hpp"

namespace {

using namespace testing_support;

struct Window {
  int columns;
  int rows;
};

void PrintTo(const Window& w, std::ostream* os) {
  *os << w.columns << "x" << w.rows;
}

class Windows : public ProgramTest, public ::testing::WithParamInterface<Window> {
 protected:
  // The screen as the steps left it equals the screen after the program
  // repaints every row (a SIGWINCH at the same size erases and redraws).
  void expectNoStaleCells(PtySession& pty, const std::string& where) {
    pty.pump();
    const std::vector<std::string> before = pty.snapshot();
    const std::size_t mark = pty.rawOutput().size();
    pty.signal(SIGWINCH);
    ASSERT_TRUE(pty.waitUntil([&] {
      return pty.rawOutput().find("\x1b[2J", mark) != std::string::npos;
    })) << where;
    EXPECT_TRUE(pty.waitUntil([&] { return pty.snapshot() == before; })) << where << "\n"
                                                                         << pty.screenText();
  }

  static void expectWhole(const PtySession& pty, const std::string& text) {
    EXPECT_NE(wordsOf(splitLines(pty.screenText())).find(text), std::string::npos)
        << text << "\n"
        << pty.screenText();
  }

  std::unique_ptr<PtySession> startSized(const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = {"TERM=xterm-256color", "PATH=/usr/bin:/bin"};
    all.insert(all.end(), env.begin(), env.end());
    return start(all, GetParam().columns, GetParam().rows);
  }

  Children children_;
};

TEST_P(Windows, EveryStepIsCleanNamedAndWhole) {
  auto pty = startSized();
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->press(kDown);
  ASSERT_TRUE(pty->waitForText("●  Anthropic"));
  EXPECT_NE(pty->screenText().find("Tarnwick Dock"), std::string::npos) << pty->screenText();
  expectNoStaleCells(*pty, "providers");

  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Credentials for anthropic"));
  pty->write("not-a-key");
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Error:"));
  expectWhole(*pty, "Error: Anthropic keys must start with 'sk-ant-'");
  expectNoStaleCells(*pty, "credentials");

  pty->press("\x15");  // ctrl+u: the field emptied
  pty->write(fullKey("sk-ant-"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model"));
  pty->press(kDown);
  ASSERT_TRUE(pty->waitForText("●  claude-opus"));
  expectNoStaleCells(*pty, "models");

  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 3: Choose Agent"));
  pty->press(kDown);
  ASSERT_TRUE(pty->waitForText("●  Claude Code"));
  expectNoStaleCells(*pty, "agents");

  pty->press(kEnter);  // not installed on this PATH
  ASSERT_TRUE(pty->waitForText("Ready to Launch"));
  expectWhole(*pty, "install it with: npm install -g @anthropic-ai/claude-code");
  expectNoStaleCells(*pty, "confirmation");
  EXPECT_NE(pty->screenText().find("Tarnwick Dock"), std::string::npos) << pty->screenText();

  pty->press("q");
  expectCleanExit(*pty);
}

TEST_P(Windows, TheConsoleIsCleanAndNamed) {
  std::string startedAt;
  const pid_t agent = children_.plantAgent({"sleep", "1000"}, startedAt);
  writeFile(configDir() / "state.json", stateJson(true, agent, "claude", startedAt));
  auto pty = startSized();
  ASSERT_TRUE(pty->waitForText("Tarnwick Console - Status"));
  pty->press(kDown);
  ASSERT_TRUE(pty->waitForText("► Drop to Shell"));
  pty->press(kDown);
  ASSERT_TRUE(pty->waitForText("► Setup Another Agent")) << pty->screenText();
  EXPECT_NE(pty->screenText().find("Tarnwick Dock"), std::string::npos) << pty->screenText();
  expectNoStaleCells(*pty, "console");
  pty->press(kUp);
  pty->press(kUp);
  ASSERT_TRUE(pty->waitForText("► Stop Current Agent"));
  expectNoStaleCells(*pty, "console, first option");
  pty->press("q");
  expectCleanExit(*pty);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Windows,
                         ::testing::Values(Window{80, 24}, Window{100, 30}, Window{60, 16},
                                           Window{40, 12}),
                         [](const auto& info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

}  // namespace
