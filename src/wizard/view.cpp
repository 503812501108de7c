#include "wizard/view.hpp"

#include <algorithm>

#include "tui/screen_diff.hpp"
#include "tui/utf8.hpp"

namespace wizard {

namespace {

constexpr std::string_view kStatusOptions[] = {
    "Stop Current Agent",
    "Drop to Shell (Agent stays running in bg)",
    "Setup Another Agent (Keeps current running in bg)",
};

// A list row: the marker and the text, highlighted when under the cursor.
void listRow(std::string& out, const Theme& t, bool focused, std::string_view text) {
  out += focused ? "●  " : "◇  ";
  t.paint(out, focused ? t.styles.focusedTitle : t.styles.normalTitle, text);
  out += '\n';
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
  t.paint(out, s.title, "Tarnwick Console - Status");
  out += "\n\n";
  t.paint(out, s.success, "● Agent " + agent + " is running");
  out += "\n  Provider: " + printable(m.session.Provider);
  out += "\n  Model:    " + printable(m.session.Model);
  out += "\n  Started:  " + printable(m.session.StartedAt);
  out += "\n  PID:      " + std::to_string(m.session.PID) + "\n\n";
  out += "What would you like to do?\n\n";
  for (std::int64_t i = 0; i < 3; ++i) {
    const std::string option(kStatusOptions[i]);
    if (i == m.cursor) {
      t.paint(out, s.focusedTitle, "► " + option);
    } else {
      t.paint(out, s.normalTitle, "  " + option);
    }
    out += "\n\n";
  }
  // The hint is a command to copy: it names the session only when tmux has
  // it (the program creates none) and only for a plain id.
  if (m.tmuxSessionExists && isPlainAgentId(m.session.Agent)) {
    t.paint(out, s.help,
            "\nHint: To attach via tmux later, run `tmux attach -t " +
                tmuxSessionName(m.session.Agent) + "`");
  }
  out += "\n";
  out += t.statusWarning;
}

void providerScreen(const Model& m, const Theme& t, std::string& out) {
  const Styles& s = t.styles;
  out += "┌   ";
  t.paint(out, s.title, "Step 1: Choose Provider");
  out += "\n│\n";
  for (std::size_t i = 0; i < m.providers.size(); ++i) {
    const catalogue::Provider& p = m.providers[i];
    listRow(out, t, static_cast<std::int64_t>(i) == m.cursor,
            p.NeedsKey ? p.Name + " (API Key Required)" : p.Name);
    out += "│   ";
    t.paint(out, s.dimDesc, p.Description);
    out += '\n';
    if (i + 1 < m.providers.size())
      out += "│\n";
  }
  out += "│\n└  ";
  t.paint(out, s.help, "↑/↓ navigate • enter select • esc quit");
  out += "\n\n";
  out += t.providerWarning;
}

void credentialsScreen(const Model& m, const Theme& t, std::string& out) {
  const Styles& s = t.styles;
  out += "┌   ";
  t.paint(out, s.title, "Credentials for " + m.session.Provider);
  out += "\n│\n";
  out += m.textInput.codePoints().empty()
             ? "◇  Enter your API Key:\n│\n"
             : "◇  Press Enter to use existing key, or type to over-write:\n│\n";
  out += "│  " + m.textInput.view(t.context.profile) + "\n│\n";
  if (!m.credsValidMsg.empty()) {
    out += "│  ";
    t.paint(out, s.success, m.credsValidMsg);
    out += "\n│\n";
  }
  out += "└  ";
  t.paint(out, s.help, "Keys are stored locally at ~/.tarnwick/secrets.json");
  out += '\n';
}

void modelScreen(const Model& m, const Theme& t, std::string& out) {
  const Styles& s = t.styles;
  const catalogue::Provider& p = getProviderInfo(m);
  out += "┌   ";
  t.paint(out, s.title, "Step 2: Choose Model (" + p.Name + ")");
  out += "\n│\n";
  const auto n = static_cast<std::int64_t>(p.Models.size());
  // At most eight rows show; while scrolling the cursor row stays fifth.
  std::int64_t startIdx = 0;
  if (n > 8)
    startIdx = std::clamp<std::int64_t>(m.cursor - 4, 0, n - 8);
  const std::int64_t endIdx = std::min<std::int64_t>(startIdx + 8, n);
  for (std::int64_t i = startIdx; i < endIdx; ++i) {
    listRow(out, t, i == m.cursor, p.Models[i]);
    if (i + 1 < endIdx)
      out += "│\n";
  }
  out += "│\n";
  if (n > 8) {
    out += "│   ";
    t.paint(out, s.dimDesc, "( " + std::to_string(m.cursor + 1) + " / " + std::to_string(n) + " )");
    out += "\n│\n";
  }
  out += "└  ";
  t.paint(out, s.help, "↑/↓ navigate • enter select • esc back");
  out += '\n';
}

void agentScreen(const Model& m, const Theme& t, std::string& out) {
  const Styles& s = t.styles;
  out += "┌   ";
  t.paint(out, s.title, "Step 3: Choose Agent");
  out += "\n│\n";
  for (std::size_t i = 0; i < m.compatible.size(); ++i) {
    const catalogue::AgentInfo& agent = m.compatible[i];
    listRow(out, t, static_cast<std::int64_t>(i) == m.cursor,
            isMissing(m, agent) ? agent.Name + " (not installed)" : agent.Name);
    out += "│   ";
    t.paint(out, s.dimDesc, agent.Description);
    out += '\n';
    if (i + 1 < m.compatible.size())
      out += "│\n";
  }
  out += "│\n└  ";
  t.paint(out, s.help, "↑/↓ navigate • enter select • esc back");
  out += '\n';
}

// The folder the agent works in, and what happens to Claude Code's folder
// question there: answered for the user, or asked.
void folderRows(const Model& m, const catalogue::AgentInfo* agent, std::string& out) {
  if (m.workFolder.path.empty())
    return;
  out += "│  Folder: " + printable(m.workFolder.shown);
  if (agent == nullptr || agent->adapter != catalogue::Adapter::ClaudeCode) {
    out += '\n';
  } else if (m.workFolder.trust == store::FolderTrust::Trusted) {
    out += " (trusted for Claude Code)\n";
  } else {
    out += "\n│  Claude Code will ask whether you trust it: choose Yes, I trust this folder\n";
  }
}

void launchScreen(const Model& m, const Theme& t, std::string& out) {
  const Styles& s = t.styles;
  const catalogue::Provider& p = getProviderInfo(m);
  const catalogue::AgentInfo* agent = catalogue::findAgent(m.session.Agent);
  out += "┌  ";
  t.paint(out, s.focusedTitle, " Ready to Launch ");
  out += "\n│\n◇  Provider: " + p.Name;
  out += "\n│\n◇  Model: " + m.session.Model;
  out += "\n│\n◇  Agent: ";
  out += agent != nullptr ? agent->Name : m.session.Agent;
  out += '\n';
  // A missing agent is said before the launch, with what installs it when
  // the catalogue knows; the user may still launch (and lands in a shell).
  if (agent != nullptr && isMissing(m, *agent)) {
    out += "│  ";
    t.paint(out, s.alert, missingAgentNote(*agent));
    out += '\n';
  }
  folderRows(m, agent, out);
  // The platform's credentials are missing: said here, before the launch
  // prints the full warning.
  if (std::find(m.unprovisioned.begin(), m.unprovisioned.end(), p.id) != m.unprovisioned.end()) {
    std::string names;
    for (std::string_view name : p.provisionedBy)
      names += (names.empty() ? "" : " and ") + std::string(name);
    out += "│  ";
    t.paint(out, s.alert, "Warning: " + names + " not set; the agent gets no key");
    out += '\n';
  }
  out += "│\n";
  if (agent != nullptr && agent->id == catalogue::AgentId::Shell) {
    out += "●  Dropping you into a clean Bash shell.\n│\n";
  } else {
    out += "●  Preconfiguring seamlessly with your credentials.\n";
    out += "│  Spinning up your personalized workspace now.\n";
  }
  out += "│\n└  ";
  t.paint(out, s.focusedTitle, " ► [Press Enter to Confirm] ");
  out += '\n';
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The step's body in `rows` rows: its title and the row under it, a window
// of the rows between that holds the highlighted one, then the key hints
// (from the row that begins with "└") and what follows them.
std::string scrolled(std::string_view body, int rows) {
  const std::vector<std::string_view> lines = tui::splitRows(body);
  const std::size_t count = lines.size();
  constexpr std::size_t kTop = 2;
  std::size_t tail = count;
  for (std::size_t i = count; i-- > kTop;) {
    if (startsWith(lines[i], "└")) {
      tail = i;
      break;
    }
  }
  std::size_t focus = kTop;
  for (std::size_t i = kTop; i < tail; ++i) {
    if (startsWith(lines[i], "●  ") || lines[i].find("► ") != std::string_view::npos) {
      focus = i;
      break;
    }
  }
  const std::size_t fixed = kTop + (count - tail);
  const std::size_t room =
      static_cast<std::size_t>(rows) > fixed ? static_cast<std::size_t>(rows) - fixed : 1;
  std::size_t first = focus > room / 2 ? focus - room / 2 : 0;
  first = std::clamp(first, kTop, tail > room + kTop ? tail - room : kTop);
  std::string out;
  auto add = [&out, &lines](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      out += lines[i];
      out += '\n';
    }
  };
  add(0, std::min(kTop, count));
  add(first, std::min(first + room, tail));
  add(tail, count);
  if (!out.empty())
    out.pop_back();  // rows are joined: no line feed after the last
  return out;
}

std::size_t rowCount(std::string_view view) {
  return static_cast<std::size_t>(std::count(view.begin(), view.end(), '\n')) + 1;
}

}  // namespace

std::string missingAgentNote(const catalogue::AgentInfo& agent) {
  std::string note = std::string(agent.commandLine.empty() ? std::string_view(agent.ID)
                                                           : agent.commandLine.front()) +
                     " is not installed";
  if (!agent.installCommand.empty())
    note += "; install it with: " + std::string(agent.installCommand);
  return note;
}

std::string View(const Model& m, const Theme& t) {
  std::string out;
  out.reserve(16384);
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
  const int columns = m.windowColumns;
  const int rows = m.windowRows;
  if (rows <= 0 || columns <= 0)
    return t.head + out;
  if (columns < kMinColumns || rows < kMinRows) {
    // Short enough for most windows below the smallest.
    return "Enlarge the window to at least " + std::to_string(kMinColumns) + "x" +
           std::to_string(kMinRows) + ".";
  }
  const auto height = static_cast<std::size_t>(rows);
  if (t.headColumns <= columns && rowCount(t.head) - 1 + rowCount(out) <= height)
    return t.head + out;
  // A banner that does not fit whole is never cut: the name takes its
  // place on one row, and the step below it scrolls when it must.
  if (rowCount(out) + 1 <= height)
    return t.name + "\n" + out;
  return t.name + "\n" + scrolled(out, rows - 1);
}

}  // namespace wizard
