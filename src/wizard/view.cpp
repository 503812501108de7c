#include "wizard/view.hpp"

#include <algorithm>

#include "tui/utf8.hpp"

namespace wizard {

namespace {

constexpr std::string_view kStatusOptions[] = {
    "Stop Current Agent",
    "Drop to Shell (Agent stays running in bg)",
    "Setup Another Agent (Keeps current running in bg)",
};

// A list row: the marker and the text, highlighted when under the cursor.
std::string listRow(const Theme& t, bool focused, const std::string& text) {
  return focused ? "●  " + t.render(t.styles.focusedTitle, text) + "\n"
                 : "◇  " + t.render(t.styles.normalTitle, text) + "\n";
}

// Texts from state.json reach the screen without their control characters:
// an ESC in a hand-edited file must not drive the user's terminal, and a
// bidirectional override must not reorder what the screen shows.
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const tui::DecodedChar c = tui::decodeUtf8(text, pos);
    const char32_t cp = c.codePoint;
    const bool bidi = (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || bidi) {
      tui::appendUtf8(out, tui::kReplacementChar);
    } else {
      out.append(text.substr(pos, c.length));
    }
    pos += c.length;
  }
  return out;
}

void statusScreen(const Model& m, const Theme& t, std::string& out) {
  const Styles& s = t.styles;
  const std::string agent = printable(m.session.Agent);
  out += t.render(s.title, "Tarnwick Console - Status") + "\n\n";
  out += t.render(s.success, "● Agent " + agent + " is running") + "\n";
  out += "  Provider: " + printable(m.session.Provider) + "\n";
  out += "  Model:    " + printable(m.session.Model) + "\n";
  out += "  Started:  " + printable(m.session.StartedAt) + "\n";
  out += "  PID:      " + std::to_string(m.session.PID) + "\n\n";
  out += "What would you like to do?\n\n";
  for (std::int64_t i = 0; i < 3; ++i) {
    const std::string option(kStatusOptions[i]);
    out += i == m.cursor ? t.render(s.focusedTitle, "► " + option)
                         : t.render(s.normalTitle, "  " + option);
    out += "\n\n";
  }
  // The hint is a command to copy: it names the session only for a plain id.
  if (isPlainAgentId(m.session.Agent)) {
    out += t.render(s.help, "\nHint: To attach via tmux later, run `tmux attach -t " +
                                tmuxSessionName(m.session.Agent) + "`");
  }
  out += "\n";
  out += t.statusWarning;
}

void providerScreen(const Model& m, const Theme& t, std::string& out) {
  const Styles& s = t.styles;
  out += "┌   " + t.render(s.title, "Step 1: Choose Provider") + "\n│\n";
  for (std::size_t i = 0; i < m.providers.size(); ++i) {
    const catalogue::Provider& p = m.providers[i];
    out += listRow(t, static_cast<std::int64_t>(i) == m.cursor,
                   p.Name + (p.NeedsKey ? " (API Key Required)" : ""));
    out += "│   " + t.render(s.dimDesc, p.Description) + "\n";
    if (i + 1 < m.providers.size())
      out += "│\n";
  }
  out += "│\n└  " + t.render(s.help, "↑/↓ navigate • enter select • esc quit") + "\n";
  out += "\n";
  out += t.providerWarning;
}

void credentialsScreen(const Model& m, const Theme& t, std::string& out) {
  const Styles& s = t.styles;
  out += "┌   " + t.render(s.title, "Credentials for " + m.session.Provider) + "\n│\n";
  out += m.textInput.codePoints().empty()
             ? "◇  Enter your API Key:\n│\n"
             : "◇  Press Enter to use existing key, or type to over-write:\n│\n";
  out += "│  " + m.textInput.view(t.context.profile) + "\n│\n";
  if (!m.credsValidMsg.empty())
    out += "│  " + t.render(s.success, m.credsValidMsg) + "\n│\n";
  out += "└  " + t.render(s.help, "Keys are stored locally at ~/.tarnwick/secrets.json") + "\n";
}

void modelScreen(const Model& m, const Theme& t, std::string& out) {
  const Styles& s = t.styles;
  const catalogue::Provider& p = getProviderInfo(m);
  out += "┌   " + t.render(s.title, "Step 2: Choose Model (" + p.Name + ")") + "\n│\n";
  const auto n = static_cast<std::int64_t>(p.Models.size());
  // At most eight rows show; while scrolling the cursor row stays fifth.
  std::int64_t startIdx = 0;
  if (n > 8)
    startIdx = std::clamp<std::int64_t>(m.cursor - 4, 0, n - 8);
  const std::int64_t endIdx = std::min<std::int64_t>(startIdx + 8, n);
  for (std::int64_t i = startIdx; i < endIdx; ++i) {
    out += listRow(t, i == m.cursor, p.Models[i]);
    if (i + 1 < endIdx)
      out += "│\n";
  }
  out += "│\n";
  if (n > 8) {
    out += "│   " +
           t.render(s.dimDesc,
                    "( " + std::to_string(m.cursor + 1) + " / " + std::to_string(n) + " )") +
           "\n│\n";
  }
  out += "└  " + t.render(s.help, "↑/↓ navigate • enter select • esc back") + "\n";
}

void agentScreen(const Model& m, const Theme& t, std::string& out) {
  const Styles& s = t.styles;
  out += "┌   " + t.render(s.title, "Step 3: Choose Agent") + "\n│\n";
  for (std::size_t i = 0; i < m.compatible.size(); ++i) {
    const catalogue::AgentInfo& agent = m.compatible[i];
    out += listRow(t, static_cast<std::int64_t>(i) == m.cursor, agent.Name);
    out += "│   " + t.render(s.dimDesc, agent.Description) + "\n";
    if (i + 1 < m.compatible.size())
      out += "│\n";
  }
  out += "│\n└  " + t.render(s.help, "↑/↓ navigate • enter select • esc back") + "\n";
}

void launchScreen(const Model& m, const Theme& t, std::string& out) {
  const Styles& s = t.styles;
  const catalogue::Provider& p = getProviderInfo(m);
  std::string agentName = m.session.Agent;
  const catalogue::AgentInfo* agent = catalogue::findAgent(m.session.Agent);
  if (agent != nullptr)
    agentName = agent->Name;
  out += "┌  " + t.render(s.focusedTitle, " Ready to Launch ") + "\n│\n";
  out += "◇  Provider: " + p.Name + "\n│\n";
  out += "◇  Model: " + m.session.Model + "\n│\n";
  out += "◇  Agent: " + agentName + "\n│\n";
  if (agent != nullptr && agent->id == catalogue::AgentId::Shell) {
    out += "●  Dropping you into a clean Bash shell.\n│\n";
  } else {
    out += "●  Preconfiguring seamlessly with your credentials.\n";
    out += "│  Spinning up your personalized workspace now.\n";
  }
  out += "│\n";
  out += "└  " + t.render(s.focusedTitle, " ► [Press Enter to Confirm] ") + "\n";
}

}  // namespace

std::string View(const Model& m, const Theme& t) {
  std::string out;
  out.reserve(16384);
  out += t.head;
  switch (m.state) {
    case stateStatus:
      statusScreen(m, t, out);
      break;
    case stateProvider:
      providerScreen(m, t, out);
      break;
    case stateCredentials:
      credentialsScreen(m, t, out);
      break;
    case stateModel:
      modelScreen(m, t, out);
      break;
    case stateAgent:
      agentScreen(m, t, out);
      break;
    case stateLaunch:
      launchScreen(m, t, out);
      break;
  }
  return out;
}

}  // namespace wizard
