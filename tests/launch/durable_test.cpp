// A launch that outlives its terminal: the tmux command line that starts
// its session, the environment its server starts with, and the pane's
// prologue run by a real /bin/sh.
#include "launch/durable.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "pty_session.hpp"

namespace launch {
namespace {

const LaunchPlan kPlan{"Launching agent directly via shell...",
                       "/bin/bash",
                       {"/bin/bash", "-c", "claude --model m"},
                       {"PATH=/usr/bin:/bin", "OPENROUTER_API_KEY=sk-or-v1-secret",
                        "TARNWICK_LAUNCH=4242@2026-12-18T02:28:41Z"},
                       {}};

TEST(Durable, TheStartCommandHoldsTheOptionsTheSessionAndNoKey) {
  const std::vector<std::string> argv =
      durableStartCommand({"/usr/bin/tmux", "/h/.tarnwick/tmux/tarnwick-claude", "tarnwick-claude"},
                          {120, 40, "tmux-256color", "xterm-256color"}, "/h/app", kPlan);
  const std::vector<std::string> head = {"/usr/bin/tmux",
                                         "-S",
                                         "/h/.tarnwick/tmux/tarnwick-claude",
                                         "-f",
                                         "/dev/null",
                                         "start-server",
                                         ";",
                                         "set-option",
                                         "-g",
                                         "status",
                                         "off",
                                         ";",
                                         "set-option",
                                         "-g",
                                         "escape-time",
                                         "10",
                                         ";",
                                         "set-option",
                                         "-g",
                                         "default-terminal",
                                         "tmux-256color",
                                         ";",
                                         "set-option",
                                         "-as",
                                         "terminal-features",
                                         ",xterm-256color:RGB",
                                         ";",
                                         "new-session",
                                         "-d",
                                         "-P",
                                         "-F",
                                         "#{pane_pid}",
                                         "-s",
                                         "tarnwick-claude",
                                         "-x",
                                         "120",
                                         "-y",
                                         "40",
                                         "-c",
                                         "/h/app",
                                         "--",
                                         "/bin/sh",
                                         "-c"};
  ASSERT_EQ(argv.size(), head.size() + 1 + kPlan.argv.size());
  EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + std::ssize(head)), head);
  EXPECT_EQ(std::vector<std::string>(argv.end() - std::ssize(kPlan.argv), argv.end()), kPlan.argv);
  for (const std::string& arg : argv)
    EXPECT_EQ(arg.find("sk-or-v1-secret"), std::string::npos) << arg;

  // Unknown size, tmux's own TERM, no 24-bit colour, no folder: left out
  // (the two shells' -c stay).
  const std::vector<std::string> bare =
      durableStartCommand({"tmux", "/s", "tarnwick-codex"}, {}, "", kPlan);
  for (const char* left : {"-x", "-y", "-c", "default-terminal", "terminal-features"})
    EXPECT_EQ(std::count(bare.begin(), bare.end(), left), left == std::string("-c") ? 2 : 0)
        << left;
}

TEST(Durable, TheShapeOfTheTerminalInside) {
  const auto has = [](std::vector<std::string> names) {
    return [names](std::string_view name) {
      return std::find(names.begin(), names.end(), name) != names.end();
    };
  };
  const struct {
    std::vector<std::string> env;
    std::vector<std::string> terminfo;
    std::string inner;
    std::string trueColorOuter;
  } cases[] = {
      {{"TERM=xterm-256color", "COLORTERM=truecolor"},
       {"tmux-256color", "screen-256color"},
       "tmux-256color",
       "xterm-256color"},
      {{"TERM=xterm-kitty", "COLORTERM=24BIT"},
       {"screen-256color"},
       "screen-256color",
       "xterm-kitty"},
      {{"TERM=xterm-256color"}, {}, "", ""},
      {{"TERM=xterm-256color", "COLORTERM=yes"}, {}, "", ""},
      // A TERM that would add to tmux's feature list is not passed on.
      {{"TERM=xterm,*:RGB", "COLORTERM=truecolor"}, {}, "", ""},
      {{"COLORTERM=truecolor"}, {}, "", ""},
  };
  for (const auto& c : cases) {
    const TerminalShape shape = terminalShape(tui::Environment(c.env), 90, 30, has(c.terminfo));
    EXPECT_EQ(shape.columns, 90);
    EXPECT_EQ(shape.rows, 30);
    EXPECT_EQ(shape.inner, c.inner) << c.env.front();
    EXPECT_EQ(shape.trueColorOuter, c.trueColorOuter) << c.env.front();
  }
}

// The pane's prologue completes the mark with its own id, which the shell
// it becomes keeps: the recorded process carries the whole mark.
TEST(Durable, ThePanesShellCarriesTheWholeMark) {
  const std::vector<std::string> env = durableEnvironment(kPlan.env, "2026-12-18T02:28:41Z");
  EXPECT_EQ(std::count_if(env.begin(), env.end(),
                          [](const std::string& e) { return e.starts_with("TARNWICK_LAUNCH="); }),
            1);
  EXPECT_NE(std::find(env.begin(), env.end(), "TARNWICK_LAUNCH=@2026-12-18T02:28:41Z"), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(), "OPENROUTER_API_KEY=sk-or-v1-secret"), env.end());

  LaunchPlan plan = kPlan;
  plan.argv = {"/bin/bash", "-c",
               "echo pid=$$; tr '\\0' '\\n' < /proc/$$/environ | grep '^TARNWICK_LAUNCH='"};
  std::vector<std::string> argv = durableStartCommand({"tmux", "/s", "t"}, {}, "", plan);
  argv.erase(argv.begin(), std::find(argv.begin(), argv.end(), "--") + 1);
  const testing_support::DetachedResult run = testing_support::runDetached(argv, env);
  ASSERT_EQ(run.status.code, 0) << run.output;
  const std::size_t at = run.output.find("pid=");
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string pid = run.output.substr(at + 4, run.output.find('\n', at) - at - 4);
  EXPECT_NE(run.output.find("\nTARNWICK_LAUNCH=" + pid + "@2026-12-18T02:28:41Z\n"),
            std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace launch
