#include "wizard/view.hpp"

#include <algorithm>
#include <map>

#include "tui/utf8.hpp"
#include "wizard/banner.hpp"
#include "wizard/styles.hpp"

namespace wizard {

namespace {

constexpr std::string_view kProviderWarning =
    "  WARNING: Do not remove default SSH keys or system services.\n"
    "Modifying these may lead to permanent loss of VM access.";
constexpr std::string_view kStatusWarning =
    "⚠️  WARNING: Do not remove default SSH keys or system services.\n"
    "Modifying these may lead to permanent loss of VM access.";
constexpr std::string_view kStatusOptions[] = {
    "Stop Current Agent",
    "Drop to Shell (Agent stays running in bg)",
    "Setup Another Agent (Keeps current running in bg)",
};

enum class Piece { Head, ProviderWarning, StatusWarning };

// The pieces that never change within a run: the banner with the subtitle,
// and the warning boxes. The colour profile is fixed once chosen, so each
// piece is rendered once per profile and reused by every later View.
const std::string& renderedOnce(Piece piece) {
  static std::map<std::pair<Piece, tui::ColorProfile>, std::string> rendered;
  const auto key = std::make_pair(piece, tui::outputColorProfile());
  auto it = rendered.find(key);
  if (it != rendered.end())
    return it->second;
  std::string text;
  switch (piece) {
    case Piece::Head:
      text = gradientRender(banner()) + "\n" +
             styles().subTitle.render("   Tarnwick Dock – Always-on AI Coding Workspace") + "\n\n";
      break;
    case Piece::ProviderWarning:
      text = styles().warning.render(kProviderWarning);
      break;
    case Piece::StatusWarning:
      text = styles().warning.render(kStatusWarning);
      break;
  }
  return rendered.emplace(key, std::move(text)).first->second;
}

// A list row: the marker and the text, highlighted when under the cursor.
std::string listRow(bool focused, const std::string& text) {
  const Styles& s = styles();
  return focused ? "●  " + s.focusedTitle.render(text) + "\n"
                 : "◇  " + s.normalTitle.render(text) + "\n";
}

// Texts from state.json reach the screen without their control characters:
// an ESC in a hand-edited file must not drive the user's terminal.
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const tui::DecodedChar c = tui::decodeUtf8(text, pos);
    const char32_t cp = c.codePoint;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      tui::appendUtf8(out, tui::kReplacementChar);
    } else {
      out.append(text.substr(pos, c.length));
    }
    pos += c.length;
  }
  return out;
}

void statusScreen(const Model& m, std::string& out) {
  const Styles& s = styles();
  const std::string agent = printable(m.session.Agent);
  out += s.title.render("Tarnwick Console - Status") + "\n\n";
  out += s.success.render("● Agent " + agent + " is running") + "\n";
  out += "  Provider: " + printable(m.session.Provider) + "\n";
  out += "  Model:    " + printable(m.session.Model) + "\n";
  out += "  Started:  " + printable(m.session.StartedAt) + "\n";
  out += "  PID:      " + std::to_string(m.session.PID) + "\n\n";
  out += "What would you like to do?\n\n";
  for (std::int64_t i = 0; i < 3; ++i) {
    const std::string option(kStatusOptions[i]);
    out +=
        i == m.cursor ? s.focusedTitle.render("► " + option) : s.normalTitle.render("  " + option);
    out += "\n\n";
  }
  out += s.help.render("\nHint: To attach via tmux later, run `tmux attach -t tarnwick-" + agent +
                       "`");
  out += "\n";
  out += renderedOnce(Piece::StatusWarning);
}

void providerScreen(const Model& m, std::string& out) {
  const Styles& s = styles();
  out += "┌   " + s.title.render("Step 1: Choose Provider") + "\n│\n";
  for (std::size_t i = 0; i < m.providers.size(); ++i) {
    const catalogue::Provider& p = m.providers[i];
    out += listRow(static_cast<std::int64_t>(i) == m.cursor,
                   p.Name + (p.NeedsKey ? " (API Key Required)" : ""));
    out += "│   " + s.dimDesc.render(p.Description) + "\n";
    if (i + 1 < m.providers.size())
      out += "│\n";
  }
  out += "│\n└  " + s.help.render("↑/↓ navigate • enter select • esc quit") + "\n";
  out += "\n";
  out += renderedOnce(Piece::ProviderWarning);
}

void credentialsScreen(const Model& m, std::string& out) {
  const Styles& s = styles();
  out += "┌   " + s.title.render("Credentials for " + m.session.Provider) + "\n│\n";
  out += m.textInput.codePoints().empty()
             ? "◇  Enter your API Key:\n│\n"
             : "◇  Press Enter to use existing key, or type to over-write:\n│\n";
  out += "│  " + m.textInput.view() + "\n│\n";
  if (!m.credsValidMsg.empty())
    out += "│  " + s.success.render(m.credsValidMsg) + "\n│\n";
  out += "└  " + s.help.render("Keys are stored locally at ~/.tarnwick/secrets.json") + "\n";
}

void modelScreen(const Model& m, std::string& out) {
  const Styles& s = styles();
  const catalogue::Provider& p = getProviderInfo(m);
  out += "┌   " + s.title.render("Step 2: Choose Model (" + p.Name + ")") + "\n│\n";
  const auto n = static_cast<std::int64_t>(p.Models.size());
  // At most eight rows show; while scrolling the cursor row stays fifth.
  std::int64_t startIdx = 0;
  if (n > 8)
    startIdx = std::clamp<std::int64_t>(m.cursor - 4, 0, n - 8);
  const std::int64_t endIdx = std::min<std::int64_t>(startIdx + 8, n);
  for (std::int64_t i = startIdx; i < endIdx; ++i) {
    out += listRow(i == m.cursor, p.Models[i]);
    if (i + 1 < endIdx)
      out += "│\n";
  }
  out += "│\n";
  if (n > 8) {
    out +=
        "│   " +
        s.dimDesc.render("( " + std::to_string(m.cursor + 1) + " / " + std::to_string(n) + " )") +
        "\n│\n";
  }
  out += "└  " + s.help.render("↑/↓ navigate • enter select • esc back") + "\n";
}

void agentScreen(const Model& m, std::string& out) {
  const Styles& s = styles();
  out += "┌   " + s.title.render("Step 3: Choose Agent") + "\n│\n";
  for (std::size_t i = 0; i < m.compatible.size(); ++i) {
    const catalogue::AgentInfo& agent = m.compatible[i];
    out += listRow(static_cast<std::int64_t>(i) == m.cursor, agent.Name);
    out += "│   " + s.dimDesc.render(agent.Description) + "\n";
    if (i + 1 < m.compatible.size())
      out += "│\n";
  }
  out += "│\n└  " + s.help.render("↑/↓ navigate • enter select • esc back") + "\n";
}

void launchScreen(const Model& m, std::string& out) {
  const Styles& s = styles();
  const catalogue::Provider& p = getProviderInfo(m);
  std::string agentName = m.session.Agent;
  if (const catalogue::AgentInfo* agent = catalogue::findAgent(m.session.Agent)) {
    agentName = agent->Name;
  }
  out += "┌  " + s.focusedTitle.render(" Ready to Launch ") + "\n│\n";
  out += "◇  Provider: " + p.Name + "\n│\n";
  out += "◇  Model: " + m.session.Model + "\n│\n";
  out += "◇  Agent: " + agentName + "\n│\n";
  if (m.session.Agent == "shell") {
    out += "●  Dropping you into a clean Bash shell.\n│\n";
  } else {
    out += "●  Preconfiguring seamlessly with your credentials.\n";
    out += "│  Spinning up your personalized workspace now.\n";
  }
  out += "│\n";
  out += "└  " + s.focusedTitle.render(" ► [Press Enter to Confirm] ") + "\n";
}

}  // namespace

std::string View(const Model& m) {
  std::string out;
  out.reserve(16384);
  out += renderedOnce(Piece::Head);
  switch (m.state) {
    case stateStatus:
      statusScreen(m, out);
      break;
    case stateProvider:
      providerScreen(m, out);
      break;
    case stateCredentials:
      credentialsScreen(m, out);
      break;
    case stateModel:
      modelScreen(m, out);
      break;
    case stateAgent:
      agentScreen(m, out);
      break;
    case stateLaunch:
      launchScreen(m, out);
      break;
  }
  return out;
}

}  // namespace wizard
