// Every screen drawn over every other, as the terminal shows it: a frame
// drawn over an earlier one looks exactly like the same frame drawn on an
// empty screen, in every window from the smallest to a large one.
#include <gtest/gtest.h>

#include "text.hpp"
#include "tui/display_width.hpp"
#include "tui/screen_diff.hpp"
#include "vterm_screen.hpp"
#include "wizard/view.hpp"
#include "wizard_test_support.hpp"

namespace wizard {
namespace {

using namespace wizard::testing;
using testing_support::VtermScreen;

// One model for each step, each with what makes its rows differ.
std::vector<Model> everyStep() {
  std::vector<Model> out;
  Model m = freshModel();
  m.cursor = 2;
  out.push_back(m);  // providers

  m = freshModel();
  m.state = stateCredentials;
  m.session.Provider = "anthropic";
  m.textInput.setValue("sk-ant-typed");
  m.credsValidMsg = "Error: Anthropic keys must start with 'sk-ant-'";
  out.push_back(m);

  m = freshModel();
  m.state = stateModel;
  m.session.Provider = "openrouter";
  m.cursor = 10;
  out.push_back(m);

  m = freshModel();
  m.state = stateAgent;
  m.session = {false, "openrouter", "openai/gpt-5.3-codex", "", "", 0};
  m.compatible = {
      catalogue::agent(catalogue::AgentId::OpenCode), catalogue::agent(catalogue::AgentId::Claude),
      catalogue::agent(catalogue::AgentId::Codex), catalogue::agent(catalogue::AgentId::Shell)};
  m.missingAgents = {catalogue::AgentId::Codex};
  m.cursor = 1;
  out.push_back(m);

  m = freshModel();
  m.state = stateLaunch;
  m.session = {false, "tarnwick", "kimi-k2.5", "claude", "", 0};
  m.missingAgents = {catalogue::AgentId::Claude};
  m.unprovisioned = {catalogue::ProviderId::Tarnwick};
  m.workFolder = {"/srv/app", "/srv/app", store::FolderTrust::Shared};
  out.push_back(m);

  m = freshModel();
  m.state = stateStatus;
  m.session = {true,     "openrouter",           "anthropic/claude-opus-4.6",
               "claude", "2026-12-16T03:00:00Z", 4242};
  m.cursor = 1;
  out.push_back(m);
  return out;
}

struct WindowCase {
  int columns;
  int rows;
};

void PrintTo(const WindowCase& w, std::ostream* os) {
  *os << w.columns << "x" << w.rows;
}

class Frames : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Frames, AFrameOverAnotherLooksLikeItAlone) {
  const Theme theme = makeTheme({tui::ColorProfile::Ansi256, false});
  const tui::TerminalSize size{GetParam().columns, GetParam().rows};
  std::vector<std::string> views;
  for (Model m : everyStep()) {
    m.windowColumns = size.columns;
    m.windowRows = size.rows;
    views.push_back(View(m, theme));
  }
  for (std::size_t a = 0; a < views.size(); ++a) {
    for (std::size_t b = 0; b < views.size(); ++b) {
      VtermScreen over(size.columns, size.rows);
      tui::FrameRenderer renderer;
      over.feed(renderer.render(views[a], size, false));
      over.feed(renderer.render(views[b], size, false));
      VtermScreen alone(size.columns, size.rows);
      tui::FrameRenderer fresh;
      alone.feed(fresh.render(views[b], size, false));
      EXPECT_EQ(over.snapshot(), alone.snapshot()) << "screen " << b << " over screen " << a;
    }
  }
}

// Nothing is cut at the window's edge: every row fits, and the texts a user
// needs read whole, wrapped where the window is narrower than they are.
TEST_P(Frames, NoRowIsCutAndWhatMattersReadsWhole) {
  const Theme theme = makeTheme({tui::ColorProfile::Ansi256, false});
  const tui::TerminalSize size{GetParam().columns, GetParam().rows};
  const std::vector<std::pair<State, std::string>> whole = {
      {stateProvider,
       "WARNING: Do not remove default SSH keys or system services. Modifying "
       "these may lead to permanent loss of VM access."},
      {stateCredentials, "Error: Anthropic keys must start with 'sk-ant-'"},
      {stateCredentials, "Keys are stored locally at ~/.tarnwick/secrets.json"},
      {stateLaunch,
       "claude is not installed; install it with: npm install -g "
       "@anthropic-ai/claude-code"},
      {stateStatus,
       "WARNING: Do not remove default SSH keys or system services. Modifying "
       "these may lead to permanent loss of VM access."},
  };
  for (Model m : everyStep()) {
    m = Update(std::move(m), tui::WindowSize{size.columns, size.rows}, kNow).model;
    const std::string view = View(m, theme);
    for (std::string_view row : tui::splitRows(view))
      EXPECT_LE(tui::textWidth(row, false), size.columns) << row;
    VtermScreen screen(size.columns, size.rows);
    tui::FrameRenderer renderer;
    screen.feed(renderer.render(view, size, false));
    std::vector<std::string> shown;
    for (int r = 0; r < size.rows; ++r)
      shown.push_back(screen.row(r));
    const std::string words = testing_support::wordsOf(shown);
    for (const auto& [state, text] : whole) {
      if (state == m.state) {
        EXPECT_NE(words.find(text), std::string::npos) << text << "\n" << words;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, Frames,
                         ::testing::Values(WindowCase{40, 12}, WindowCase{60, 16},
                                           WindowCase{80, 24}, WindowCase{100, 30},
                                           WindowCase{200, 60}),
                         [](const auto& info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

}  // namespace
}  // namespace wizard
