#include "wizard/view.hpp"

#include <gtest/gtest.h>

#include "api_keys.hpp"
#include "rows.hpp"
#include "text.hpp"
#include "tui/display_width.hpp"
#include "tui/style.hpp"
#include "wizard/banner.hpp"
#include "wizard_test_support.hpp"

namespace wizard {
namespace {

using namespace wizard::testing;
using testing_support::repeat;
using testing_support::stripEscapes;
const auto rows = testing_support::splitLines;

// The screen below the common head (banner, subtitle and their spacing).
constexpr std::size_t kHeadRows = 13;

// The screens on a 256-colour terminal with narrow ambiguous characters.
const Theme& theme256() {
  static const Theme theme = makeTheme({tui::ColorProfile::Ansi256, false});
  return theme;
}

std::string View(const Model& m) {
  return wizard::View(m, theme256());
}

std::vector<std::string> body(const Model& m) {
  const auto all = rows(stripEscapes(View(m)));
  return std::vector<std::string>(all.begin() + kHeadRows, all.end());
}

TEST(ViewTest, CommonHead) {
  const auto all = rows(stripEscapes(View(freshModel())));
  EXPECT_EQ(all[0], "");
  const auto bannerRows = rows(banner());
  for (int i = 1; i <= 7; ++i)
    EXPECT_EQ(all[i], bannerRows[i]) << i;
  EXPECT_EQ(all[8], "");
  EXPECT_EQ(all[9], "");
  EXPECT_EQ(all[10], "   Tarnwick Dock – Always-on AI Coding Workspace");
  EXPECT_EQ(all[11], std::string(48, ' '));
  EXPECT_EQ(all[12], "");
}

TEST(ViewTest, ProviderList) {
  Model m = freshModel();
  m.cursor = 1;
  const std::vector<std::string> expected = {
      "┌   Step 1: Choose Provider",
      "│",
      "◇  OpenRouter (API Key Required)",
      "│   Universal proxy hub supporting all leading AI models",
      "│",
      "●  Anthropic (API Key Required)",
      "│   Official provider for the Claude AI model family",
      "│",
      "◇  Google Gemini (API Key Required)",
      "│   Official provider for Google's Gemini LLMs",
      "│",
      "◇  OpenAI (API Key Required)",
      "│   Official provider supporting GPT & Codex models",
      "│",
      "◇  Tarnwick (Managed)",
      "│   No API keys to be provided, we will manage them securely for you.",
      "│",
      "└  ↑/↓ navigate • enter select • esc quit",
      "",
      std::string(65, ' '),
      "╭" + repeat("─", 63) + "╮",
      "│   WARNING: Do not remove default SSH keys or system services. │",
      "│ Modifying these may lead to permanent loss of VM access.      │",
      "╰" + repeat("─", 63) + "╯",
  };
  EXPECT_EQ(body(m), expected);
}

TEST(ViewTest, StatusScreen) {
  Model m = freshModel();
  m.state = stateStatus;
  m.cursor = 1;
  m.session = {true,     "openrouter",           "anthropic/claude-sonnet-4.6",
               "claude", "2025-01-02T03:04:05Z", 4242};
  m.agents = {{m.session, false, true}};
  std::vector<std::string> expected = {
      "Tarnwick Console - Status",
      "",
      "● Agent claude is running",
      "  Provider: openrouter",
      "  Model:    anthropic/claude-sonnet-4.6",
      "  Started:  2025-01-02T03:04:05Z",
      "  PID:      4242",
      "",
      "What would you like to do?",
      "",
      "  Stop Current Agent",
      "",
      "► Drop to Shell (Agent stays running in bg)",
      "",
      "  Setup Another Agent (Keeps current running in bg)",
      "",
      std::string(68, ' '),  // the hint block's first line, filled to its width
      "Hint: To attach via tmux later, run `tmux attach -t tarnwick-claude`",
      std::string(65, ' '),
      "╭" + repeat("─", 63) + "╮",
      "│ ⚠️  WARNING: Do not remove default SSH keys or system         │",
      "│ services.                                                     │",
      "│ Modifying these may lead to permanent loss of VM access.      │",
      "╰" + repeat("─", 63) + "╯",
  };
  EXPECT_EQ(body(m), expected);
  // No tmux session of that name: no hint to attach to one, the rest as it was.
  m.agents[0].tmuxSession = false;
  expected.erase(expected.begin() + 17);
  expected[16] = "";
  EXPECT_EQ(body(m), expected);
}

// Several agents: a row each in aligned columns, the highlighted one marked
// and named in the question, the keys that choose them in the foot; what
// the last stop did above them.
TEST(ViewTest, StatusScreenWithSeveralAgents) {
  Model m = freshModel();
  m.state = stateStatus;
  m.agents = {{{true, "openrouter", "anthropic/claude-sonnet-4.6", "claude",
                "2026-12-17T10:00:00+00:00", 41}},
              {{true, "openai", "gpt-5", "codex", "2026-12-17T10:05:00+00:00", 42}, false, true},
              {{true, "gemini", "gemini-2.5-pro", "opencode", "2026-12-17T10:09:00+00:00", 43}}};
  m.agentCursor = 1;
  m.session = m.agents[1].session;
  m.notice = "Stopped claude: 4 processes ended";
  const std::vector<std::string> expected = {
      "Tarnwick Console - Status",
      "",
      "Stopped claude: 4 processes ended",
      "",
      "● 3 agents are running",
      "",
      "◇  claude    openrouter  anthropic/claude-sonnet-4.6  since 2026-12-17T10:00:00+00:00",
      "●  codex     openai      gpt-5                        since 2026-12-17T10:05:00+00:00",
      "◇  opencode  gemini      gemini-2.5-pro               since 2026-12-17T10:09:00+00:00",
      "",
      "What would you like to do with codex?",
      "",
      "► Stop Current Agent",
      "",
      "  Drop to Shell (Agent stays running in bg)",
      "",
      "  Setup Another Agent (Keeps current running in bg)",
      "",
      std::string(67, ' '),
      "Hint: To attach via tmux later, run `tmux attach -t tarnwick-codex`",
      "tab/←/→ choose agent • ↑/↓ choose option • enter select • q quit",
  };
  const std::vector<std::string> screen = body(m);
  ASSERT_GE(screen.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(screen.begin(),
                                     screen.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
  // The provider list says it too, below its title, with a record that
  // could not be written.
  m.state = stateProvider;
  m.saveProblem = "Stop not recorded: state.lock is held by another process";
  EXPECT_EQ(body(m)[2], "│   Stopped claude: 4 processes ended");
  EXPECT_EQ(body(m)[4], "│   Stop not recorded: state.lock is held by another process");
}

// An agent in a tmux session of its own: Attach first, the command that
// attaches by hand in the hint; Stop's question names the agent, its start
// and what it ends, the session included.
TEST(ViewTest, StatusScreenOfADurableAgent) {
  Model m = freshModel();
  m.state = stateStatus;
  m.home = "/home/ann";
  m.configDir = "/home/ann/.tarnwick";
  m.session = {true,     "openrouter",           "anthropic/claude-sonnet-4.6",
               "claude", "2025-01-02T03:04:05Z", 4242};
  m.session.TmuxSession = "tarnwick-claude-2";
  m.agents = {{m.session}};
  std::vector<std::string> expected = {
      "What would you like to do?",
      "",
      "► Attach to claude",
      "",
      "  Stop Current Agent",
      "",
      "  Drop to Shell (Agent stays running in bg)",
      "",
      "  Setup Another Agent (Keeps current running in bg)",
      "",
      std::string(80, ' '),
      "Hint: To attach by hand, run `tmux -S ~/.tarnwick/tmux/tarnwick-claude-2 attach`",
  };
  const auto slice = [](const std::vector<std::string>& screen, std::size_t from, std::size_t n) {
    return std::vector<std::string>(screen.begin() + static_cast<std::ptrdiff_t>(from),
                                    screen.begin() + static_cast<std::ptrdiff_t>(from + n));
  };
  std::vector<std::string> screen = body(m);
  ASSERT_GE(screen.size(), 8 + expected.size());
  EXPECT_EQ(slice(screen, 8, expected.size()), expected);

  m.cursor = 1;
  m.stopAsked = true;
  m.stopProcesses = {"bash", "sh", "claude", "node", "node"};
  screen = body(m);
  ASSERT_GE(screen.size(), 22u);
  EXPECT_EQ(slice(screen, 18, 4),
            (std::vector<std::string>{
                "Stop claude (started 2025-01-02T03:04:05Z)?",
                "It ends 5 processes (bash, sh, claude, node) and its tmux session "
                "tarnwick-claude-2.",
                "y stops it • any other key keeps it running",
                "",
            }));
  // Before the survey is back, and for an agent in the user's terminal.
  m.stopProcesses.clear();
  m.session.TmuxSession.clear();
  m.agents = {{m.session}};
  m.cursor = 0;
  screen = body(m);
  EXPECT_EQ(slice(screen, 16, 3), (std::vector<std::string>{
                                      "Stop claude (started 2025-01-02T03:04:05Z)?",
                                      "y stops it • any other key keeps it running",
                                      "",
                                  }));
}

TEST(ViewTest, CredentialsStep) {
  Model m = freshModel();
  m.state = stateCredentials;
  m.session.Provider = "openrouter";
  auto b = body(m);
  EXPECT_EQ(b[0], "┌   Credentials for openrouter");
  EXPECT_EQ(b[2], "◇  Enter your API Key:");
  EXPECT_EQ(b[4], "│  > sk-..." + std::string(35, ' '));
  EXPECT_EQ(b[5], "│");
  EXPECT_EQ(b[6], "└  Keys are stored locally at ~/.tarnwick/secrets.json");
  EXPECT_EQ(b.size(), 8u);

  press(m, "x");
  b = body(m);
  EXPECT_EQ(b[2], "◇  Press Enter to use existing key, or type to over-write:");
  EXPECT_EQ(b[4], "│  > * " + std::string(39, ' '));

  m.credsValidMsg = "Error: Key cannot be empty.";
  b = body(m);
  EXPECT_EQ(b[6], "│  Error: Key cannot be empty.");
  EXPECT_EQ(b[7], "│");
  EXPECT_EQ(b[8], "└  Keys are stored locally at ~/.tarnwick/secrets.json");

  press(m, "backspace");
  EXPECT_EQ(body(m)[2], "◇  Enter your API Key:");
}

// Opened with a stored key, the step names it under the field, masked,
// for as long as enter would take it as it stands.
TEST(ViewTest, CredentialsStepNamesTheStoredKey) {
  Model m = freshModel();
  const std::string key = testing_support::fullKey("sk-or-v1-") + "a1b2";
  m.secrets["openrouter"] = key;
  m.session.Provider = "openrouter";
  m.state = stateCredentials;
  m.textInput.setValue(key);
  m.replaceOnType = m.storedKeyInField = true;
  auto b = body(m);
  EXPECT_EQ(b[2], "◇  Press Enter to use existing key, or type to over-write:");
  EXPECT_EQ(b[4], "│  > " + std::string(40, '*') + " ");
  EXPECT_EQ(b[5], "│  Stored key: sk-or-v1-…****a1b2");
  EXPECT_EQ(b[6], "│");
  EXPECT_EQ(b[7], "└  Keys are stored locally at ~/.tarnwick/secrets.json");
  // Typed over, the field holds another key: the row goes.
  press(m, "x");
  b = body(m);
  EXPECT_EQ(b[5], "│");
  EXPECT_EQ(b[6], "└  Keys are stored locally at ~/.tarnwick/secrets.json");
}

struct WindowCase {
  std::string provider;
  int cursor;
  int first;  // 1-based number of the first model shown
  int last;
  std::string counter;
};

void PrintTo(const WindowCase& row, std::ostream* os) {
  testing_support::printFields(os, "provider", row.provider, "cursor", row.cursor);
}

class ModelWindow : public ::testing::Test, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ModelWindow, ShowsAtMostEightModels) {
  Model m = freshModel();
  m.state = stateModel;
  m.session.Provider = GetParam().provider;
  m.cursor = GetParam().cursor;
  const auto& models = getProviderInfo(m).Models;
  const auto b = body(m);
  std::vector<std::string> shown;
  for (const auto& row : b) {
    if (row.rfind("●  ", 0) == 0 || row.rfind("◇  ", 0) == 0)
      shown.push_back(row.substr(row.find(' ') + 2));
  }
  ASSERT_EQ(static_cast<int>(shown.size()), GetParam().last - GetParam().first + 1);
  for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
    EXPECT_EQ(shown[i], models[GetParam().first - 1 + i]);
  }
  const bool hasCounter = !GetParam().counter.empty();
  EXPECT_EQ(b[b.size() - 2], "└  ↑/↓ navigate • enter select • esc back");
  if (hasCounter) {
    EXPECT_EQ(b[b.size() - 4], "│   " + GetParam().counter);
    EXPECT_EQ(b[b.size() - 5], "│");
  } else {
    EXPECT_EQ(b[b.size() - 3], "│");
    EXPECT_NE(b[b.size() - 4].substr(0, 3), "│");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ModelWindow,
                         ::testing::Values(WindowCase{"anthropic", 0, 1, 4, ""},
                                           WindowCase{"gemini", 1, 1, 2, ""},
                                           WindowCase{"openai", 4, 1, 5, ""},
                                           WindowCase{"openrouter", 0, 1, 8, "( 1 / 14 )"},
                                           WindowCase{"openrouter", 4, 1, 8, "( 5 / 14 )"},
                                           WindowCase{"openrouter", 5, 2, 9, "( 6 / 14 )"},
                                           WindowCase{"openrouter", 10, 7, 14, "( 11 / 14 )"},
                                           WindowCase{"openrouter", 13, 7, 14, "( 14 / 14 )"},
                                           WindowCase{"tarnwick", 9, 3, 10, "( 10 / 10 )"},
                                           WindowCase{"unknown", 0, 1, 8, "( 1 / 14 )"}));

TEST(ViewTest, ModelListTitleAndRows) {
  Model m = freshModel();
  m.state = stateModel;
  m.session.Provider = "gemini";
  const std::vector<std::string> expected = {
      "┌   Step 2: Choose Model (Google Gemini)",
      "│",
      "●  gemini-3.1-pro-preview",
      "│",
      "◇  gemini-3-flash-preview",
      "│",
      "└  ↑/↓ navigate • enter select • esc back",
      "",
  };
  EXPECT_EQ(body(m), expected);
}

TEST(ViewTest, AgentList) {
  Model m = freshModel();
  m.state = stateAgent;
  m.compatible = {*catalogue::findAgent("opencode"), *catalogue::findAgent("shell")};
  m.cursor = 1;
  const std::vector<std::string> expected = {
      "┌   Step 3: Choose Agent",
      "│",
      "◇  OpenCode",
      "│   Multi-provider coding agent GUI",
      "│",
      "●  Open Shell",
      "│   Drop into standard bash shell (No Agent now)",
      "│",
      "└  ↑/↓ navigate • enter select • esc back",
      "",
  };
  EXPECT_EQ(body(m), expected);
}

// Where no tmux is installed, the confirmation of an agent says how to get
// one.
const std::string kNoTmuxRow =
    "│  Ends with this terminal (apt-get install tmux keeps it running if the connection drops)";

TEST(ViewTest, LaunchConfirmation) {
  Model m = freshModel();
  m.state = stateLaunch;
  m.session.Provider = "openai";
  m.session.Model = "o1";
  m.session.Agent = "codex";
  std::vector<std::string> expected = {
      "┌   Ready to Launch ",
      "│",
      "◇  Provider: OpenAI",
      "│",
      "◇  Model: o1",
      "│",
      "◇  Agent: Codex CLI",
      kNoTmuxRow,
      "│",
      "●  Preconfiguring seamlessly with your credentials.",
      "│  Spinning up your personalized workspace now.",
      "│  Prepares Claude Code's ~/.claude.json and ~/.claude/settings.json first",
      "│",
      "└   ► [Press Enter to Confirm] ",
      "",
  };
  EXPECT_EQ(body(m), expected);

  // A plain shell never outlives its terminal: no row for it. Its launch
  // prepares the same files.
  expected.erase(expected.begin() + 7);
  m.session.Agent = "shell";
  m.session.Provider = "nobody";
  expected[2] = "◇  Provider: OpenRouter";
  expected[6] = "◇  Agent: Open Shell";
  expected[8] = "●  Dropping you into a clean Bash shell.";
  expected.erase(expected.begin() + 9);
  EXPECT_EQ(body(m), expected);

  m.session.Agent = "mystery";
  EXPECT_EQ(body(m)[6], "◇  Agent: mystery");
}

// Under the agent the folder it works in, and for Claude Code and Codex
// whether their folder question is answered (Claude Code says when it will
// be asked); the specified rows stay.
TEST(ViewTest, LaunchConfirmationNamesTheFolder) {
  const struct {
    const char* agent;
    store::FolderTrust trust;
    const char* shown;
    std::vector<std::string> rows;  // between the agent row and the bar below it
  } cases[] = {
      {"claude",
       store::FolderTrust::Trusted,
       "~/app",
       {"│  Folder: ~/app (trusted for Claude Code)"}},
      {"claude",
       store::FolderTrust::HoldsHome,
       "~",
       {"│  Folder: ~",
        "│  Claude Code will ask whether you trust it: choose Yes, I trust this folder"}},
      {"claude",
       store::FolderTrust::Shared,
       "/tmp",
       {"│  Folder: /tmp",
        "│  Claude Code will ask whether you trust it: choose Yes, I trust this folder"}},
      {"codex", store::FolderTrust::Trusted, "~/app", {"│  Folder: ~/app (trusted for Codex CLI)"}},
      {"codex", store::FolderTrust::HoldsHome, "~", {"│  Folder: ~"}},
      {"opencode", store::FolderTrust::Trusted, "~/app", {"│  Folder: ~/app"}},
      {"shell", store::FolderTrust::Shared, "/srv/\x1b[2Japp", {"│  Folder: /srv/�[2Japp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.agent) + " in " + c.shown);
    Model m = freshModel();
    m.state = stateLaunch;
    m.session = {false, "anthropic", "claude-sonnet-4-6", c.agent, "", 0};
    m.workFolder = {"/resolved", c.shown, c.trust};
    const std::vector<std::string> screen = body(m);
    std::vector<std::string> rows = c.rows;
    if (std::string_view(c.agent) != "shell")
      rows.push_back(kNoTmuxRow);
    ASSERT_GT(screen.size(), 7 + rows.size());
    EXPECT_EQ(std::vector<std::string>(screen.begin() + 7, screen.begin() + 7 + rows.size()), rows);
    EXPECT_EQ(screen[7 + rows.size()], "│");
    EXPECT_EQ(screen.back(), "");
    EXPECT_EQ(screen[screen.size() - 2], "└   ► [Press Enter to Confirm] ");
  }
}

// The managed provider without its variables is warned of before enter.
TEST(ViewTest, LaunchConfirmationWarnsOfMissingPlatformCredentials) {
  Model m = freshModel();
  m.state = stateLaunch;
  m.session = {false, "tarnwick", "kimi-k2.5", "opencode", "", 0};
  EXPECT_EQ(body(m)[8], "│");
  m.unprovisioned = {catalogue::ProviderId::Tarnwick};
  EXPECT_EQ(body(m)[8], "│  Warning: TARNWICK_LLM_KEY not set; the agent gets no key");
  EXPECT_EQ(body(m)[9], "│");
  m.session.Provider = "openai";
  EXPECT_EQ(body(m)[8], "│");
}

// Under the folder, whether the agent outlives this terminal: with tmux, a
// launch in a session of its own (named) or not, and the key that changes
// it; inside tmux, the pane; without tmux, how to get it.
TEST(ViewTest, LaunchConfirmationSaysWhetherTheAgentOutlivesTheTerminal) {
  const struct {
    Durability durability;
    bool durable;
    std::vector<std::string> rows;
  } cases[] = {
      {Durability::Available,
       true,
       {"│  Keeps running if this connection drops (tmux session tarnwick-claude-2)",
        "│  t: end with this terminal instead • detach from tmux with ctrl+b d"}},
      {Durability::Available,
       false,
       {"│  Ends with this terminal", "│  t: keep it running in tmux if the connection drops"}},
      {Durability::InsideTmux,
       false,
       {"│  Runs in this tmux pane, which keeps it running if the connection drops"}},
      {Durability::NoTmux, false, {kNoTmuxRow}},
  };
  for (const auto& c : cases) {
    Model m = freshModel();
    m.state = stateLaunch;
    m.session = {false, "anthropic", "claude-sonnet-4-6", "claude", "", 0};
    m.workFolder = {"/resolved", "~/app", store::FolderTrust::Trusted};
    m.durability = c.durability;
    m.durable = c.durable;
    m.takenSessions = {"tarnwick-claude", "tarnwick-codex"};
    const std::vector<std::string> screen = body(m);
    ASSERT_GT(screen.size(), 9 + c.rows.size());
    EXPECT_EQ(screen[7], "│  Folder: ~/app (trusted for Claude Code)");
    EXPECT_EQ(std::vector<std::string>(screen.begin() + 8, screen.begin() + 8 + c.rows.size()),
              c.rows);
    EXPECT_EQ(screen[8 + c.rows.size()], "│");
  }
}

// Where the terminal cannot draw the glyphs (TERM=linux, a C locale), every
// screen is ASCII with the same rows, and the highlighted row is marked by
// more than colour.
TEST(ViewTest, AsciiScreensKeepTheLayoutAndMarkTheHighlightedRow) {
  const Theme glyphs = makeTheme({tui::ColorProfile::Ansi256, false});
  const Theme ascii = makeTheme({tui::ColorProfile::Ansi256, false, true});
  for (State state : {stateProvider, stateStatus, stateModel, stateAgent, stateLaunch}) {
    for (int columns : {0, 60, 120}) {
      Model m = freshModel();
      m.state = state;
      m.windowColumns = columns;
      m.windowRows = columns == 0 ? 0 : 24;
      m.session = {true,     "openrouter",           "anthropic/claude-sonnet-4.6",
                   "claude", "2025-01-02T03:04:05Z", 4242};
      m.agents = {{m.session}};
      m.compatible = {catalogue::agent(catalogue::AgentId::Claude),
                      catalogue::agent(catalogue::AgentId::Shell)};
      const std::string drawn = wizard::View(m, ascii);
      for (char c : drawn)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << state << " " << columns << "\n" << drawn;
      const auto asciiRows = rows(stripEscapes(drawn));
      const auto glyphRows = rows(stripEscapes(wizard::View(m, glyphs)));
      ASSERT_EQ(asciiRows.size(), glyphRows.size()) << state << " " << columns;
      for (std::size_t i = 0; i < asciiRows.size(); ++i)
        EXPECT_EQ(tui::textWidth(asciiRows[i], false), tui::textWidth(glyphRows[i], false));
    }
  }
  Model m = freshModel();
  const auto screen = rows(stripEscapes(wizard::View(m, ascii)));
  EXPECT_EQ(screen[kHeadRows], "+   Step 1: Choose Provider");
  EXPECT_EQ(screen[kHeadRows + 2], "*  OpenRouter (API Key Required)");
  EXPECT_EQ(screen[kHeadRows + 5], "o  Anthropic (API Key Required)");
}

// A missing agent names what installs it, when the catalogue knows.
TEST(ViewTest, MissingAgentNote) {
  EXPECT_EQ(missingAgentNote(*catalogue::findAgent("codex")),
            "codex is not installed; install it with: npm install -g @openai/codex");
  catalogue::AgentInfo added;
  added.ID = "quill";
  added.commandLine = {"quill", catalogue::kModelWord};
  EXPECT_EQ(missingAgentNote(added), "quill is not installed");
}

TEST(ViewTest, EscapeSequencesOnEachProfile) {
  Model m = freshModel();
  const std::string focused = "●  \x1b[1;38;5;43mOpenRouter (API Key Required)\x1b[0m";
  auto all = rows(View(m));
  EXPECT_EQ(all[kHeadRows], "┌   \x1b[1;38;5;205mStep 1: Choose Provider\x1b[0m");
  EXPECT_EQ(all[kHeadRows + 2], focused);
  EXPECT_EQ(all[kHeadRows + 3],
            "│   \x1b[38;5;240mUniversal proxy hub supporting all leading AI models\x1b[0m");
  EXPECT_EQ(all[kHeadRows + 5], "◇  \x1b[38;5;252mAnthropic (API Key Required)\x1b[0m");

  all = rows(wizard::View(m, makeTheme({tui::ColorProfile::Ansi16, false})));
  EXPECT_EQ(all[kHeadRows], "┌   \x1b[1;95mStep 1: Choose Provider\x1b[0m");
  EXPECT_EQ(all[kHeadRows + 2], "●  \x1b[1;96mOpenRouter (API Key Required)\x1b[0m");
  EXPECT_EQ(all[kHeadRows + 5], "◇  \x1b[37mAnthropic (API Key Required)\x1b[0m");
  EXPECT_EQ(all[1].substr(0, 10), "\x1b[97m:\x1b[0m");

  all = rows(wizard::View(m, makeTheme({tui::ColorProfile::TrueColor, false})));
  EXPECT_EQ(all[1].substr(0, 24), "\x1b[38;2;255;255;255m:\x1b[0m");

  const std::string plain = wizard::View(m, makeTheme({tui::ColorProfile::NoColor, false}));
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_EQ(rows(plain), rows(stripEscapes(plain)));
}

TEST(ViewTest, EqualModelsGiveEqualScreens) {
  Model m = freshModel();
  EXPECT_EQ(View(m), View(m));
}

}  // namespace
}  // namespace wizard

namespace wizard {
namespace {

// Text from state.json never drives the terminal or a pasted command:
// controls and bidirectional overrides are drawn as U+FFFD, and the tmux
// hint names the session only for a plain agent id.
TEST(ViewTest, RecordedTextIsDefused) {
  Model m = freshModel();
  m.state = stateStatus;
  m.session = {true, "openrouter", "m\u202Eevil", "claude$(touch x)", "t", 7};
  m.agents = {{m.session, false, true}};
  const std::string screen = View(m);
  EXPECT_EQ(screen.find("\u202E"), std::string::npos);
  EXPECT_NE(screen.find("m\uFFFDevil"), std::string::npos);
  EXPECT_EQ(screen.find("tmux attach"), std::string::npos);
  m.session.Agent = "claude";
  EXPECT_NE(View(m).find("`tmux attach -t tarnwick-claude`"), std::string::npos);
}

}  // namespace
}  // namespace wizard

namespace wizard {
namespace {

// After the warning sign the cursor is put at the column the layout counts,
// so terminals that draw the sign one column wide keep the box whole.
TEST(ViewTest, TheWarningSignIsFollowedByTheCursorColumn) {
  EXPECT_NE(
      makeTheme({tui::ColorProfile::Ansi256, false}).statusWarning.find("⚠️\x1b[5G  WARNING"),
      std::string::npos);
  EXPECT_NE(
      makeTheme({tui::ColorProfile::NoColor, true}).statusWarning.find("⚠️\x1b[8G  WARNING"),
      std::string::npos);
  EXPECT_EQ(makeTheme({tui::ColorProfile::Ansi256, false}).providerWarning.find("\x1b[5G"),
            std::string::npos);
}

}  // namespace
}  // namespace wizard

namespace wizard {
namespace {

using namespace wizard::testing;

// Each screen as it stands in the wizard, with the row its cursor is on.
struct ShortCase {
  const char* name;
  State state;
  std::int64_t cursor;  // -1: the list's last row
  const char* title;    // the step's title, always in view
  const char* focused;  // the highlighted row, always in view
};

void PrintTo(const ShortCase& row, std::ostream* os) {
  *os << row.name;
}

Model screen(const ShortCase& c, int columns, int rows) {
  Model m = freshModel();
  m.secrets = {{"openrouter", "sk-or-v1-x"}};
  m.session = {true, "openrouter", "openai/o3-mini", "claude", "2025-01-02T03:04:05+01:00", 42};
  if (c.state == stateAgent || c.state == stateLaunch) {
    m.state = stateModel;
    m.cursor = 5;  // openai/o3-mini: OpenCode, Claude Code, Codex CLI, Open Shell
    press(m, "enter");
  }
  m.state = c.state;
  const std::size_t listed = c.state == stateAgent ? m.compatible.size() : m.providers.size();
  m.cursor = c.cursor >= 0 ? c.cursor : static_cast<std::int64_t>(listed) - 1;
  Update(m, tui::WindowSize{columns, rows}, kNow);
  m.windowColumns = columns;
  m.windowRows = rows;
  return m;
}

class ShortWindows : public ::testing::TestWithParam<ShortCase> {};

// In windows down to the smallest, the banner gives way and the list
// scrolls: the title, the highlighted row and the key hints stay in view,
// and the screen fits.
TEST_P(ShortWindows, KeepTheTitleTheHighlightedRowAndTheHints) {
  const ShortCase& c = GetParam();
  for (auto [columns, rows] :
       {std::pair{80, 24}, std::pair{60, 20}, std::pair{60, 16}, std::pair{40, 12}}) {
    const Model m = screen(c, columns, rows);
    const std::string shown = testing_support::stripEscapes(View(m));
    const auto lines = testing_support::splitLines(shown);
    EXPECT_LE(lines.size(), static_cast<std::size_t>(rows)) << columns << "x" << rows;
    EXPECT_NE(shown.find(c.title), std::string::npos) << columns << "x" << rows << "\n" << shown;
    EXPECT_NE(shown.find(c.focused), std::string::npos) << columns << "x" << rows << "\n" << shown;
    if (c.state != stateStatus) {
      EXPECT_NE(shown.find("└  "), std::string::npos) << columns << "x" << rows << "\n" << shown;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortWindows,
    ::testing::Values(
        ShortCase{"first_provider", stateProvider, 0, "Step 1: Choose Provider", "●  OpenRouter"},
        ShortCase{"fifth_provider", stateProvider, 4, "Step 1: Choose Provider",
                  "●  Tarnwick (Managed)"},
        ShortCase{"model", stateModel, 12, "Step 2: Choose Model", "●  moonshotai/kimi-k2.5"},
        ShortCase{"agent", stateAgent, -1, "Step 3: Choose Agent", "●  Open Shell"},
        ShortCase{"launch", stateLaunch, 0, "Ready to Launch", "[Press Enter to Confirm]"},
        ShortCase{"status", stateStatus, 2, "Tarnwick Console - Status", "► Setup Another Agent"}),
    [](const auto& info) { return std::string(info.param.name); });

// The banner shows only whole: where it does not fit (too few rows or too
// few columns), the product's name takes its place on the first row.
TEST(ShortWindows, TheNameStandsInForABannerThatDoesNotFit) {
  for (auto [columns, rows, banner] :
       {std::tuple{80, 24, false}, std::tuple{100, 30, false}, std::tuple{80, 40, false},
        std::tuple{60, 16, false}, std::tuple{40, 12, false}, std::tuple{140, 50, true}}) {
    Model m = freshModel();
    m.windowColumns = columns;
    m.windowRows = rows;
    const auto lines = testing_support::splitLines(stripEscapes(View(m)));
    ASSERT_FALSE(lines.empty());
    const std::string where = std::to_string(columns) + "x" + std::to_string(rows);
    EXPECT_LE(lines.size(), static_cast<std::size_t>(rows)) << where;
    if (banner) {
      EXPECT_NE(stripEscapes(View(m)).find("Always-on AI Coding Workspace"), std::string::npos)
          << where;
    } else {
      EXPECT_EQ(lines[0], "Tarnwick Dock") << where;
      EXPECT_EQ(lines[1], "┌   Step 1: Choose Provider") << where;
    }
  }
}

// A window tall enough shows the screen as it always was; one below the
// smallest says so on one line.
TEST(ShortWindows, TallWindowsChangeNothingAndTinyOnesAskForRoom) {
  Model m = freshModel();
  const std::string unsized = View(m);
  m.windowColumns = 120;
  m.windowRows = 50;
  EXPECT_EQ(View(m), unsized);
  for (auto [columns, rows] : {std::pair{39, 24}, std::pair{80, 11}}) {
    m.windowColumns = columns;
    m.windowRows = rows;
    EXPECT_EQ(View(m), "Enlarge the window to at least 40x12.");
  }
  // The size comes from the runtime's message; keys still move the cursor.
  auto [next, reply] = Update(freshModel(), tui::WindowSize{30, 10}, kNow);
  EXPECT_EQ(next.windowColumns, 30);
  EXPECT_EQ(next.windowRows, 10);
  EXPECT_EQ(reply, tui::Command::None);
  press(next, "down");
  EXPECT_EQ(next.cursor, 1);
}

// A row wider than the window goes on under its own text, painted or not:
// in the gutter on the steps, under an option's words on the console.
TEST(NarrowWindows, WrappedRowsGoOnUnderTheirText) {
  for (auto profile : {tui::ColorProfile::NoColor, tui::ColorProfile::Ansi256}) {
    const Theme theme = makeTheme({profile, false});
    Model m = freshModel();
    m.state = stateStatus;
    m.session = {true, "openrouter", "m", "claude", "2026-01-01T00:00:00Z", 42};
    m.cursor = 1;
    m.windowColumns = 40;
    m.windowRows = 40;
    const std::vector<std::string> rows =
        testing_support::splitLines(testing_support::stripEscapes(View(m, theme)));
    const auto option =
        std::find(rows.begin(), rows.end(), "► Drop to Shell (Agent stays running in");
    ASSERT_NE(option, rows.end()) << View(m, theme);
    EXPECT_EQ(*(option + 1), "  bg)");
  }
}

// Recorded texts that hold the screens' own marks do not move the window:
// the highlighted option and the foot stay in view.
TEST(ShortWindows, RecordedTextsDoNotMoveTheWindow) {
  Model m = freshModel();
  m.state = stateStatus;
  m.session = {true, "► Stop └  x", "●  a └  b", "claude", "2026-01-01T00:00:00Z", 42};
  m.agents = {{m.session}, {{true, "└  c", "► d", "codex", "2026-01-01T00:00:00Z", 43}}};
  m.cursor = 2;
  m.windowColumns = 40;
  m.windowRows = 12;
  const std::string shown = stripEscapes(View(m));
  EXPECT_LE(rows(shown).size(), 12u) << shown;
  EXPECT_NE(shown.find("► Setup Another Agent"), std::string::npos) << shown;
  EXPECT_NE(shown.find("q quit"), std::string::npos) << shown;
}

// What the last stop did is kept in the head of a short window, with the
// title: the list scrolls below it, and the line is seen at every size.
TEST(ShortWindows, TheStopsLineStaysInTheHead) {
  for (State state : {stateProvider, stateStatus}) {
    for (int cursor : {0, 2, 4}) {
      Model m = freshModel();
      m.state = state;
      m.cursor = state == stateStatus ? cursor % 3 : cursor;
      m.session = {true, "openrouter", "m", "claude", "2026-01-01T00:00:00Z", 42};
      m.agents = {{m.session}};
      m.notice = "Stopped claude: 4 processes ended";
      m.windowColumns = 40;
      m.windowRows = 12;
      const std::string shown = stripEscapes(View(m));
      EXPECT_LE(rows(shown).size(), 12u) << shown;
      EXPECT_NE(shown.find("Stopped claude: 4 processes ended"), std::string::npos) << shown;
      EXPECT_NE(shown.find(state == stateStatus ? "► " : "●  "), std::string::npos) << shown;
    }
  }
}

// Agents listed in a window too narrow for their rows: the start goes on a
// row of its own under the names; the hint's block, wider than the window,
// is cut to it and its words wrap (they once became rows of spaces).
TEST(NarrowWindows, AgentRowsPutTheStartBelowTheNames) {
  for (auto profile : {tui::ColorProfile::NoColor, tui::ColorProfile::Ansi256}) {
    const Theme theme = makeTheme({profile, false});
    Model m = freshModel();
    m.state = stateStatus;
    m.agents = {{{true, "openrouter", "anthropic/claude-sonnet-4.6", "claude",
                  "2026-12-17T10:00:00+00:00", 41},
                 false,
                 true},
                {{true, "openai", "gpt-5", "codex", "2026-12-17T10:05:00+00:00", 42}}};
    m.session = m.agents[0].session;
    m.windowColumns = 60;
    m.windowRows = 40;
    const auto shown = rows(stripEscapes(View(m, theme)));
    const auto claude =
        std::find(shown.begin(), shown.end(), "●  claude  openrouter  anthropic/claude-sonnet-4.6");
    ASSERT_NE(claude, shown.end()) << View(m, theme);
    EXPECT_EQ(*(claude + 1), "   since 2026-12-17T10:00:00+00:00");
    EXPECT_EQ(*(claude + 2), "◇  codex   openai      gpt-5");
    EXPECT_EQ(*(claude + 3), "   since 2026-12-17T10:05:00+00:00");
    for (const std::string& row : shown)
      EXPECT_LE(tui::textWidth(row, false), 60) << View(m, theme);
    const auto hint = std::find(shown.begin(), shown.end(),
                                "Hint: To attach via tmux later, run `tmux attach -t");
    ASSERT_NE(hint, shown.end()) << View(m, theme);
    EXPECT_EQ(*(hint + 1), "tarnwick-claude`");
    // Wide enough, one row each, as always.
    m.windowColumns = 100;
    EXPECT_NE(stripEscapes(View(m, theme))
                  .find("◇  codex   openai      gpt-5                        since"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace wizard
