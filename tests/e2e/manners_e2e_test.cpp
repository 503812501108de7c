// Terminal manners end to end: job control gives the terminal back and
// takes it again, a paste is one text, a terminal left in the kitty
// keyboard protocol still works, the agent gets the terminal even when
// standard input was a pipe, and a light background gets the light theme.
#include <gtest/gtest.h>

#include "e2e_fixture.hpp"

namespace {

using namespace testing_support;

using Manners = ProgramTest;

TEST_F(Manners, SuspendGivesTheTerminalBackAndResumeRedrawsEverything) {
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->press(kDown);
  ASSERT_TRUE(pty->waitForText("●  Anthropic"));
  pty->signal(SIGTSTP);
  ASSERT_TRUE(pty->waitUntil([&] { return processState(pty->pid()) == 'T'; }));
  pty->pump();
  EXPECT_FALSE(pty->altScreen());
  EXPECT_TRUE(pty->cursorVisible());
  EXPECT_TRUE(sameModes(pty->modes(), pty->initialModes()));

  pty->signal(SIGCONT);
  ASSERT_TRUE(pty->waitUntil([&] { return pty->altScreen(); }));
  EXPECT_TRUE(pty->waitForText("●  Anthropic"));  // the whole frame again
  EXPECT_TRUE(pty->waitForText("Tarnwick Dock – Always-on AI Coding Workspace"));
  EXPECT_FALSE(sameModes(pty->modes(), pty->initialModes()));  // raw again
  pty->press("q");
  expectCleanExit(*pty);
}

// A window resized while the program was stopped: back, it draws for the
// window it finds, here the short one (the banner gone, the title on top).
TEST_F(Manners, AResizeWhileStoppedIsDrawnOnResume) {
  auto pty = start({"TERM=xterm-256color"}, 120, 50);
  ASSERT_TRUE(pty->waitForText("Tarnwick Dock – Always-on AI Coding Workspace"));
  pty->signal(SIGTSTP);
  ASSERT_TRUE(pty->waitUntil([&] { return processState(pty->pid()) == 'T'; }));
  pty->resize(60, 20);
  pty->signal(SIGCONT);
  ASSERT_TRUE(pty->waitUntil([&] {
    return pty->row(0) == "Tarnwick Dock" && pty->row(1) == "┌   Step 1: Choose Provider";
  })) << pty->screenText();
  EXPECT_EQ(pty->screenText().find("Always-on AI Coding Workspace"), std::string::npos)
      << pty->screenText();
  EXPECT_NE(pty->screenText().find("└  ↑/↓ navigate"), std::string::npos) << pty->screenText();
  pty->press("q");
  expectCleanExit(*pty);
}

// A pasted key followed by line ends is stored only when enter is pressed:
// the paste submits nothing, selects nothing, confirms nothing.
TEST_F(Manners, APasteNeverSubmitsByItself) {
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  EXPECT_NE(pty->rawOutput().find("\x1b[?2004h"), std::string::npos);  // bracketed paste on
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Credentials for openrouter"));
  const std::string key = fullKey("sk-or-v1-pasted-0123456789");
  pty->press("\x1b[200~" + key + "\r\r\r\r\x1b[201~");
  ASSERT_TRUE(pty->waitForText("│  > " + std::string(kKeyFieldStars, '*')));
  EXPECT_EQ(pty->screenText().find("Step 2"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(configDir() / "secrets.json"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model (OpenRouter)"));
  EXPECT_EQ(storedKeys(), (store::Secrets{{"openrouter", key}}));
  pty->press("q");
  expectCleanExit(*pty);  // bracketed paste off again among the rest
}

// A paste whose end never comes (the link was cut mid-paste) does not
// swallow the keys after it: once input is quiet the paste ends, and
// ctrl+c quits.
TEST_F(Manners, AnUnendedPasteEndsAndKeysWorkAgain) {
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Credentials for openrouter"));
  pty->write("\x1b[200~sk-or-v1-cut-off");
  ASSERT_TRUE(pty->waitForText("│  > " + std::string(16, '*'))) << pty->screenText();
  pty->press("\x03");
  expectCleanExit(*pty);
}

// A paste whose link stalls past the quiet time: its first part is put in
// the field once input is quiet, and its rest, when it comes with the end
// marker, is the rest of the paste: its line end submits nothing.
TEST_F(Manners, TheRestOfAStalledPasteSubmitsNothing) {
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Credentials for openrouter"));
  pty->write("\x1b[200~sk-or-v1-stall");
  ASSERT_TRUE(pty->waitForText("│  > " + std::string(14, '*'))) << pty->screenText();
  pty->write("ed\r\x1b[201~");
  ASSERT_TRUE(pty->waitForText("│  > " + std::string(16, '*'))) << pty->screenText();
  pty->write("x");  // typed after it: the screen has taken everything before
  ASSERT_TRUE(pty->waitForText("│  > " + std::string(17, '*'))) << pty->screenText();
  EXPECT_EQ(pty->screenText().find("Error"), std::string::npos) << pty->screenText();
  EXPECT_NE(pty->screenText().find("Credentials for openrouter"), std::string::npos);
  pty->press("\x03");
  expectCleanExit(*pty);
}

// alt+] sends ESC ], the start of a terminal's reply: it is a key, and
// the keys after it still move and quit.
TEST_F(Manners, AltBracketDoesNotSwallowTheKeysAfterIt) {
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->press("\x1b]");
  pty->press("j");
  ASSERT_TRUE(pty->waitForText("●  Anthropic")) << pty->screenText();
  pty->press("\x03");
  expectCleanExit(*pty);
}

// Esc as CSI 27 u leaves the key step; ctrl+c as CSI 99;5u quits. The
// protocol is switched off for the run and the terminal's own setting
// restored at the end.
// The palette index of the step title's first letter; -1 when not shown.
int titleColour(const PtySession& pty) {
  const std::string screen = pty.screenText();
  const auto lines = splitLines(screen);
  for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
    const auto column = lines[row].find("Step 1");
    if (column != std::string::npos)
      return pty.cell(row, static_cast<int>(column)).fgIndex;
  }
  return -1;
}

constexpr int kDarkTitle = 205;
constexpr int kLightTitle = 125;

// After the first frame the program asks for the background colour; a
// terminal that answers white gets the light theme, also when the answer
// comes cut in two, and the keys go on working.
TEST_F(Manners, ALightBackgroundAnsweredGetsTheLightTheme) {
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  ASSERT_TRUE(pty->waitUntil(
      [&] { return pty->rawOutput().find("\x1b]11;?\x1b\\\x1b[c") != std::string::npos; }));
  EXPECT_EQ(titleColour(*pty), kDarkTitle);
  pty->write("\x1b]11;rgb:ffff/ff");
  pty->write("ff/ffff\x1b\\\x1b[?62;22c");
  ASSERT_TRUE(pty->waitUntil([&] { return titleColour(*pty) == kLightTitle; }))
      << pty->screenText();
  pty->press(kDown);
  ASSERT_TRUE(pty->waitForText("●  Anthropic"));
  EXPECT_EQ(titleColour(*pty), kLightTitle);
  pty->press("q");
  expectCleanExit(*pty);
}

// A terminal that never answers: the dark theme stays and nothing waits.
TEST_F(Manners, ATerminalThatNeverAnswersKeepsTheDarkTheme) {
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->press(kDown);
  ASSERT_TRUE(pty->waitForText("●  Anthropic"));
  EXPECT_EQ(titleColour(*pty), kDarkTitle);
  pty->press("q");
  expectCleanExit(*pty);
}

// What reaches the terminal with the confirming enter, a terminal's late
// answer to the background query or an enter typed ahead, belongs to the
// wizard: the shell's first input is the user's next key. (Bytes that come
// after the program's last read and before the exec are dropped by a flush
// of the input; no test from outside can place them there reliably.)
TEST_F(Manners, NothingTypedBeforeTheLaunchReachesTheShell) {
  // A "shell" that shows every byte it is given.
  const auto shell = home_.path() / "show-input";
  writeFile(shell, "#!/bin/sh\nexec od -An -c\n");
  chmod(shell.c_str(), 0755);
  auto pty = start({"TERM=xterm-256color", "SHELL=" + shell.string(), "TARNWICK_LLM_KEY=k"});
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  ASSERT_TRUE(pty->waitUntil(
      [&] { return pty->rawOutput().find("\x1b]11;?\x1b\\\x1b[c") != std::string::npos; }));
  pty->press(kUp);  // the managed provider, last
  ASSERT_TRUE(pty->waitForText("●  Tarnwick"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 3: Choose Agent"));
  pty->press(kUp);  // Open Shell, last
  ASSERT_TRUE(pty->waitForText("●  Open Shell"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Ready to Launch"));
  pty->write(std::string(kEnter) + "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?62;22c" + "\r");
  ASSERT_TRUE(pty->waitForText("Dropping into shell..."));
  // Once the shell reads, the user's keys and the end of input.
  ASSERT_TRUE(pty->waitUntil([&] {
    for (pid_t pid : descendantsOf(pty->pid())) {
      if (readFile("/proc/" + std::to_string(pid) + "/comm") == "od\n")
        return true;
    }
    return false;
  }));
  pty->write("ZZ\x04");  // the line so far
  pty->write("\x04");    // and the end
  ASSERT_TRUE(pty->waitForText("   Z   Z")) << pty->screenText();
  const std::string screen = pty->screenText();
  EXPECT_EQ(screen.find("033"), std::string::npos) << screen;  // an ESC
  EXPECT_EQ(screen.find("\\n"), std::string::npos) << screen;  // the enter typed ahead
  EXPECT_EQ(screen.find("62;22c"), std::string::npos) << screen;
  EXPECT_TRUE(pty->waitExit());
}

// Inside tmux, which does not pass the background question on, in a white
// terminal: the provider names are in the terminal's own foreground (dark
// on white), not the dark theme's near-white; the title keeps its colour.
TEST_F(Manners, InsideTmuxTheNamesAreReadableOnAnyBackground) {
  TmuxServer tmux;
  const auto config = home_.path() / "tmux.conf";
  writeFile(config, "set -g default-terminal screen-256color\nset -g status off\n");
  PtyOptions options;
  options.argv = {"/usr/bin/tmux", "-u", "-f", config.string(), "new-session", TARNWICK_BINARY};
  options.env = baseEnvironment(
      {"TERM=xterm-256color", "HOME=" + home_.str(), "COLORTERM=", tmux.environment()});
  options.columns = 100;
  options.rows = 30;
  PtySession pty(options);
  ASSERT_TRUE(pty.waitForText("Step 1: Choose Provider")) << pty.screenText();
  // The question goes out after the first frame; tmux leaves it unanswered.
  // Once the next key is drawn, the program has read all there was.
  pty.write(std::string(kDown));
  ASSERT_TRUE(pty.waitForText("●  Anthropic")) << pty.screenText();
  const std::vector<std::string> rows = splitLines(pty.screenText());
  bool seen = false;
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    const std::size_t column = rows[row].find("◇  OpenRouter");
    if (column == std::string::npos)
      continue;
    const Cell name = pty.cell(row, static_cast<int>(column) + 3);
    EXPECT_EQ(name.text, "O");
    EXPECT_TRUE(name.fgDefault) << name.fgIndex;
    seen = true;
  }
  EXPECT_TRUE(seen) << pty.screenText();
  EXPECT_EQ(titleColour(pty), kDarkTitle);
  pty.write("q");
  EXPECT_TRUE(pty.waitExit());  // tmux ends with its only pane
}

// COLORFGBG answers at once: the first frame is light, and nothing is asked.
TEST_F(Manners, ColorFgBgChoosesTheThemeFromTheFirstFrame) {
  auto pty = start({"TERM=xterm-256color", "COLORFGBG=0;15"});
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  EXPECT_EQ(titleColour(*pty), kLightTitle);
  pty->press("q");
  expectCleanExit(*pty);
  EXPECT_EQ(pty->rawOutput().find("\x1b]11;?"), std::string::npos);
}

TEST_F(Manners, KittyKeyboardProtocolKeysWork) {
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  EXPECT_NE(pty->rawOutput().find("\x1b[>0u"), std::string::npos);
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Credentials for openrouter"));
  pty->press("\x1b[27u");
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->press("\x1b[99;5u");
  expectCleanExit(*pty);  // the pushed keyboard mode popped among the rest
}

// With standard input a pipe, the keys come from the terminal and so does
// the launched shell's input: the piped text is never run.
TEST_F(Manners, TheShellGetsTheTerminalWhenInputWasAPipe) {
  writeFile(home_.path() / ".bashrc", "PS1='ready> '\n");
  PtyOptions options;
  options.argv = {"/bin/bash", "-c", std::string("echo 'echo PIPED-RAN' | ") + TARNWICK_BINARY};
  options.env = baseEnvironment({"TERM=xterm-256color", "HOME=" + home_.str(), "SHELL=/bin/bash"});
  PtySession pty(options);
  ASSERT_TRUE(pty.waitForText("Step 1: Choose Provider"));
  pty.write(kUp);  // the managed provider: no key
  ASSERT_TRUE(pty.waitForText("●  Tarnwick (Managed)"));
  pty.write(kEnter);
  ASSERT_TRUE(pty.waitForText("Step 2: Choose Model"));
  pty.write(kEnter);
  ASSERT_TRUE(pty.waitForText("Step 3: Choose Agent"));
  pty.write(kUp);  // the shell, last in the list
  ASSERT_TRUE(pty.waitForText("●  Open Shell"));
  pty.write(kEnter);
  ASSERT_TRUE(pty.waitForText("Ready to Launch"));
  pty.write(kEnter);
  ASSERT_TRUE(pty.waitForText("ready>")) << pty.screenText();
  pty.write("echo TTY-$((40+2))\r");
  EXPECT_TRUE(pty.waitForText("TTY-42")) << pty.screenText();
  EXPECT_EQ(pty.screenText().find("PIPED-RAN"), std::string::npos);
}

}  // namespace
