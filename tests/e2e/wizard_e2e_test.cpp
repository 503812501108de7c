// The real program in a real pseudo-terminal, read back through libvterm:
// the first screen, the walk through the wizard, the ways out, a resize,
// the colours per terminal and the error without a terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include "e2e_fixture.hpp"

namespace {

using namespace testing_support;

using WizardE2E = ProgramTest;

TEST_F(WizardE2E, FirstScreen) {
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("Modifying these may lead to permanent loss of VM access."));
  EXPECT_TRUE(pty->altScreen());
  EXPECT_FALSE(pty->cursorVisible());
  EXPECT_EQ(pty->row(1), std::string(15, ':'));
  EXPECT_EQ(pty->row(2).substr(0, 21), std::string(15, ':') + std::string(6, ' '));
  EXPECT_EQ(pty->row(10), "   Tarnwick Dock – Always-on AI Coding Workspace");
  EXPECT_EQ(pty->row(13), "┌   Step 1: Choose Provider");
  EXPECT_EQ(pty->row(15), "●  OpenRouter (API Key Required)");
  EXPECT_EQ(pty->row(27), "◇  Tarnwick (Managed)");
  EXPECT_EQ(pty->row(33), "╭" + repeat("─", 63) + "╮");
  EXPECT_FALSE(pty->modes().c_lflag & ECHO);
  EXPECT_FALSE(pty->modes().c_lflag & ICANON);
  EXPECT_FALSE(pty->modes().c_lflag & ISIG);
  EXPECT_TRUE(pty->modes().c_oflag & OPOST);
  pty->press("q");
  expectCleanExit(*pty);
}

TEST_F(WizardE2E, WalkToConfirmationAndBack) {
  auto pty = start({"TERM=xterm-256color", "SHELL=/bin/true"});  // the launch ends at once
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->press("k");  // wraps to the managed provider
  ASSERT_TRUE(pty->waitForText("●  Tarnwick (Managed)"));
  pty->press("jjj");  // typed fast, in one read: three keys
  ASSERT_TRUE(pty->waitForText("●  Google Gemini (API Key Required)")) << pty->screenText();
  pty->press("jj");
  ASSERT_TRUE(pty->waitForText("●  Tarnwick (Managed)")) << pty->screenText();
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model (Tarnwick (Managed))"));
  pty->press("j");
  pty->press("j");
  pty->press("j");
  ASSERT_TRUE(pty->waitForText("●  gpt-5.3-codex")) << pty->screenText();
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 3: Choose Agent"));
  EXPECT_TRUE(pty->waitForText("◇  Codex CLI"));
  EXPECT_TRUE(pty->waitForText("◇  Open Shell"));
  pty->press(kDown);
  pty->press(kDown);
  ASSERT_TRUE(pty->waitForText("●  Codex CLI"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Ready to Launch"));
  EXPECT_TRUE(pty->waitForText("◇  Agent: Codex CLI"));
  // Going back highlights what was chosen on each list.
  pty->press(kEsc);
  ASSERT_TRUE(pty->waitForText("Step 3: Choose Agent"));
  EXPECT_TRUE(pty->waitForText("●  Codex CLI"));
  pty->press(kDown);
  ASSERT_TRUE(pty->waitForText("●  Open Shell"));
  pty->press(kEsc);
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model"));
  EXPECT_TRUE(pty->waitForText("●  gpt-5.3-codex")) << pty->screenText();
  pty->press(kEsc);
  ASSERT_TRUE(pty->waitForText("●  Tarnwick (Managed)")) << pty->screenText();
  pty->press(kUp);
  ASSERT_TRUE(pty->waitForText("●  OpenAI (API Key Required)"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Credentials for openai"));
  pty->press(kEsc);
  ASSERT_TRUE(pty->waitForText("●  OpenAI (API Key Required)")) << pty->screenText();
  pty->press(kDown);
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model"));
  pty->press(kEnter);
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Ready to Launch"));
  pty->press(kEnter);
  expectCleanExit(*pty);
}

// OpenRouter chosen, a few rows down the model list, then back twice: the
// provider list highlights OpenRouter, and enter opens OpenRouter's key step
// (it used to highlight the row number the model list had).
TEST_F(WizardE2E, BackTwiceFromTheModelsLandsOnTheProviderChosen) {
  writeFile(configDir() / "secrets.json",
            "{\"openrouter\": \"" + fullKey("sk-or-v1-stored") + "\"}");
  chmod((configDir() / "secrets.json").c_str(), 0600);
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("●  OpenRouter (API Key Required)"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Press Enter to use existing key"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model (OpenRouter)"));
  for (int i = 0; i < 3; ++i)
    pty->press(kDown);
  ASSERT_TRUE(pty->waitForText("●  openai/gpt-5.3-codex"));
  pty->press(kEsc);
  ASSERT_TRUE(pty->waitForText("Credentials for openrouter"));
  pty->press(kEsc);
  ASSERT_TRUE(pty->waitForText("●  OpenRouter (API Key Required)")) << pty->screenText();
  pty->press(kEnter);
  EXPECT_TRUE(pty->waitForText("Credentials for openrouter")) << pty->screenText();
  pty->press("\x03");
  expectCleanExit(*pty);
}

TEST_F(WizardE2E, CtrlCQuits) {
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->press("\x03");
  expectCleanExit(*pty);
}

TEST_F(WizardE2E, SignalsEndTheRunCleanly) {
  for (int signo : {SIGTERM, SIGINT}) {
    auto pty = start();
    ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
    pty->signal(signo);
    expectCleanExit(*pty);
  }
}

// The first frame is already fitted to the window: in a window too short
// for the banner, no frame ever draws it (a throwaway frame at full height
// used to leave cells behind).
TEST_F(WizardE2E, TheFirstFrameIsFittedToTheWindow) {
  auto pty = start({"TERM=xterm-256color"}, 80, 24);
  ASSERT_TRUE(pty->waitForText("┌   Step 1: Choose Provider"));
  EXPECT_EQ(pty->row(0), "Tarnwick Dock");
  EXPECT_EQ(pty->row(1), "┌   Step 1: Choose Provider");
  EXPECT_EQ(pty->rawOutput().find("Always-on AI Coding Workspace"), std::string::npos);
  pty->press("q");
  expectCleanExit(*pty);
}

TEST_F(WizardE2E, ResizeRedrawsAndShortWindowsKeepWhatMatters) {
  auto pty = start({"TERM=xterm-256color"}, 120, 50);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->resize(60, 20);
  // The banner gives way first; the title, the highlighted row and the
  // hints stay in view, and the warning, narrower than its box, is said on
  // rows of its own.
  ASSERT_TRUE(
      pty->waitForText("WARNING: Do not remove default SSH keys or system services.\n"
                       "Modifying these may lead to permanent loss of VM access."))
      << pty->screenText();
  EXPECT_EQ(pty->screenText().find("╰"), std::string::npos) << pty->screenText();
  EXPECT_EQ(pty->screenText().find("Always-on AI Coding Workspace"), std::string::npos);
  EXPECT_EQ(pty->row(0), "Tarnwick Dock");
  EXPECT_EQ(pty->row(1), "┌   Step 1: Choose Provider");
  // Smaller: the list scrolls with the cursor.
  pty->resize(60, 16);
  pty->press("k");
  ASSERT_TRUE(pty->waitForText("●  Tarnwick (Managed)")) << pty->screenText();
  EXPECT_EQ(pty->row(0), "Tarnwick Dock");
  EXPECT_EQ(pty->row(1), "┌   Step 1: Choose Provider");
  EXPECT_NE(pty->screenText().find("└  ↑/↓ navigate"), std::string::npos);
  // Below the smallest window: one line, and the keys still work.
  pty->resize(30, 10);
  ASSERT_TRUE(pty->waitForText("Enlarge the window to at least")) << pty->screenText();
  pty->press("j");
  pty->resize(120, 50);
  ASSERT_TRUE(pty->waitForText("Tarnwick Dock – Always-on AI Coding Workspace"));
  EXPECT_EQ(pty->row(13), "┌   Step 1: Choose Provider");
  EXPECT_TRUE(pty->waitForText("●  OpenRouter")) << pty->screenText();
  pty->press("q");
  expectCleanExit(*pty);
}

// A terminal narrower than the banner shows the name, never a cut banner;
// rows wider than the terminal wrap inside the gutter.
TEST_F(WizardE2E, ANarrowTerminalShowsTheNameAndWrapsRows) {
  auto pty = start({"TERM=xterm-256color"}, 40, 50);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  EXPECT_EQ(pty->row(0), "Tarnwick Dock");
  EXPECT_EQ(pty->row(1), "┌   Step 1: Choose Provider");
  EXPECT_EQ(pty->screenText().find(":::::"), std::string::npos) << pty->screenText();
  EXPECT_EQ(pty->row(4), "│   Universal proxy hub supporting all");
  EXPECT_EQ(pty->row(5), "│   leading AI models");
  pty->press("q");
  expectCleanExit(*pty);
}

struct ColorCase {
  std::vector<std::string> env;
  bool colour;
  int titleIndex;  // palette index of the step title, or -1 when plain
};

// A row is named by its environment.
void PrintTo(const ColorCase& c, std::ostream* out) {
  for (const std::string& entry : c.env)
    *out << entry << ' ';
}

class Colours : public WizardE2E, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(Colours, FollowTheTerminal) {
  auto pty = start(GetParam().env);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  const Cell title = pty->cell(13, 4);
  const Cell focused = pty->cell(15, 3);
  EXPECT_EQ(title.text, "S");
  if (GetParam().colour) {
    EXPECT_TRUE(title.bold);
    EXPECT_TRUE(title.fgIndexed);
    EXPECT_EQ(title.fgIndex, GetParam().titleIndex);
    EXPECT_TRUE(focused.bold);
    EXPECT_FALSE(focused.fgDefault);
  } else {
    EXPECT_FALSE(title.bold);
    EXPECT_TRUE(title.fgDefault);
    // No SGR sequence at all: neither colour nor bold.
    EXPECT_FALSE(std::regex_search(pty->rawOutput(), std::regex("\x1b\\[[0-9;]*m")));
  }
  pty->press("q");
  expectCleanExit(*pty);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Colours,
    ::testing::Values(ColorCase{{"TERM=xterm-256color"}, true, 205},
                      ColorCase{{"TERM=linux"}, true, 13},  // bright magenta
                      ColorCase{{"TERM=xterm-256color", "NO_COLOR=1"}, false, -1},
                      ColorCase{{"TERM=xterm-256color", "CI=true"}, false, -1}));
// (TERM=dumb gets no screen at all: ADumbTerminalIsToldInOneLine.)

// The Linux console's font, and a locale that names no UTF-8 (over some
// SSH set-ups), cannot draw the box, list and arrow glyphs: the screens are
// ASCII, the layout the same, the highlighted row marked by "*".
TEST_F(WizardE2E, TerminalsWithoutTheGlyphsGetAsciiScreens) {
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{"TERM=linux"},
        std::vector<std::string>{"TERM=xterm-256color", "LANG=C"},
        std::vector<std::string>{"TERM=xterm", "LC_ALL=en_US.ISO-8859-1"}}) {
    SCOPED_TRACE(env.back());
    auto pty = start(env);
    ASSERT_TRUE(pty->waitForText("*  OpenRouter (API Key Required)")) << pty->screenText();
    EXPECT_EQ(pty->row(13), "+   Step 1: Choose Provider");
    EXPECT_EQ(pty->row(18), "o  Anthropic (API Key Required)");
    pty->press(kDown);
    ASSERT_TRUE(pty->waitForText("*  Anthropic (API Key Required)")) << pty->screenText();
    EXPECT_TRUE(pty->waitForText("o  OpenRouter (API Key Required)"));
    const std::string screen = pty->screenText();
    for (char c : screen)
      ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << screen;
    pty->press("q");
    expectCleanExit(*pty);
  }
}

// Without a terminal (ssh without -t, a cron job), or in one that cannot
// place the cursor, one line says what is needed, and the run ends.
TEST(WizardWithoutTerminal, SaysItNeedsOneInOneLine) {
  TempDir home;
  // setsid: no controlling terminal to fall back on.
  const auto result =
      runDetached({"/usr/bin/setsid", "-w", "/bin/sh", "-c", "exec \"$0\" 2>&1", TARNWICK_BINARY},
                  baseEnvironment({"HOME=" + home.str()}));
  EXPECT_TRUE(result.status.exited);
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.output,
            "tarnwick: needs a terminal to run in (over ssh: ssh -t HOST tarnwick)\n");
}

TEST_F(WizardE2E, ADumbTerminalIsToldInOneLine) {
  auto pty = start({"TERM=dumb"});
  const auto status = pty->waitExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(pty->screenText().rfind("tarnwick: needs a full terminal; TERM=dumb", 0), 0u)
      << pty->screenText();
  EXPECT_EQ(pty->rawOutput().find("\x1b[?1049h"), std::string::npos);  // the screen never taken
}

}  // namespace
