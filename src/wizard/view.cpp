#include "wizard/view.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "process/tmux.hpp"
#include "tui/display_width.hpp"
#include "tui/screen_diff.hpp"
#include "tui/utf8.hpp"

namespace wizard {

namespace {

// A screen's text and where its parts begin, in lines of the text. In a
// short window the title stays on top and the foot at the bottom, and the
// lines between scroll so that the highlighted one shows.
struct Page {
  std::string text;
  std::size_t focus = 0;            // the highlighted line; 0: none, the window starts at the top
  std::optional<std::size_t> foot;  // the first line of the foot, if any

  // The line that the next text written starts on.
  std::size_t line() const {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
};

// A list row: the marker and the text, highlighted when under the cursor.
void listRow(Page& page, const Theme& t, bool focused, std::string_view text) {
  std::string& out = page.text;
  if (focused)
    page.focus = page.line();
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

// A warning box, or where the window is narrower than the box, its words
// on a row of their own (the row is wrapped like any other): never a box
// without its right border.
void warningRows(const Model& m, const Theme& t, const std::string& box, std::string& out) {
  if (m.windowColumns <= 0 || t.warningColumns <= m.windowColumns)
    out += box;
  else
    out += t.warningLine;
}

// What the last stop did, and a record it could not write, each on a row
// of its own with an empty row after, behind `gutter`.
void noticeRows(const Model& m, const Theme& t, std::string_view gutter, std::string& out) {
  const std::pair<const std::string*, const tui::Style*> rows[] = {
      {&m.notice, &t.styles.success}, {&m.saveProblem, &t.styles.alert}};
  for (const auto& [text, style] : rows) {
    if (text->empty())
      continue;
    if (!gutter.empty()) {
      out += gutter;
      out += "   ";
    }
    t.paint(out, *style, *text);
    out += '\n';
    out += gutter;
    out += '\n';
  }
}

// One agent: its details, as the console has always shown them.
void agentDetails(const Model& m, const Theme& t, std::string& out) {
  t.paint(out, t.styles.success, "● Agent " + printable(m.session.Agent) + " is running");
  out += "\n  Provider: " + printable(m.session.Provider);
  out += "\n  Model:    " + printable(m.session.Model);
  out += "\n  Started:  " + printable(m.session.StartedAt);
  out += "\n  PID:      " + std::to_string(m.session.PID) + "\n\n";
}

// Several agents: one row each (agent, provider, model, since when) in
// aligned columns, the highlighted one marked.
void agentList(const Model& m, const Theme& t, Page& page) {
  std::string& out = page.text;
  t.paint(out, t.styles.success, "● " + std::to_string(m.agents.size()) + " agents are running");
  out += "\n\n";
  constexpr std::size_t kFields = 3;
  std::vector<std::array<std::string, kFields>> rows;
  std::array<int, kFields> widths{};
  for (const RunningAgent& a : m.agents) {
    rows.push_back(
        {printable(a.session.Agent), printable(a.session.Provider), printable(a.session.Model)});
    for (std::size_t f = 0; f < kFields; ++f)
      widths[f] = std::max(widths[f], tui::textWidth(rows.back()[f], t.context.eastAsian));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string text;
    for (std::size_t f = 0; f < kFields; ++f) {
      text += rows[i][f];
      text.append(
          static_cast<std::size_t>(widths[f] - tui::textWidth(rows[i][f], t.context.eastAsian) + 2),
          ' ');
    }
    text += "since " + printable(m.agents[i].session.StartedAt);
    const bool focused = static_cast<std::int64_t>(i) == m.agentCursor;
    out += focused ? "●  " : "◇  ";
    t.paint(out, focused ? t.styles.focusedTitle : t.styles.normalTitle, text);
    out += '\n';
  }
  out += '\n';
}

void statusScreen(const Model& m, const Theme& t, Page& page) {
  std::string& out = page.text;
  const Styles& s = t.styles;
  t.paint(out, s.title, "Tarnwick Console - Status");
  out += "\n\n";
  noticeRows(m, t, "", out);
  const bool several = m.agents.size() > 1;
  if (several) {
    agentList(m, t, page);
  } else {
    agentDetails(m, t, out);
  }
  if (several) {
    out += "What would you like to do with ";
    out += printable(m.session.Agent);
    out += "?\n\n";
  } else {
    out += "What would you like to do?\n\n";
  }
  for (std::int64_t i = 0; i < std::ssize(kConsoleOptions); ++i) {
    const std::string option(kConsoleOptions[i]);
    if (i == m.cursor) {
      page.focus = page.line();
      t.paint(out, s.focusedTitle, "► " + option);
    } else {
      t.paint(out, s.normalTitle, "  " + option);
    }
    out += "\n\n";
  }
  // The hint is a command to copy: it names the session only when tmux has
  // it (the program creates none) and only for a plain id.
  const RunningAgent* agent = highlightedAgent(m);
  if (agent != nullptr && agent->tmuxSession && process::isPlainAgentId(m.session.Agent)) {
    t.paint(out, s.help,
            "\nHint: To attach via tmux later, run `tmux attach -t " +
                process::tmuxSessionName(m.session.Agent) + "`");
  }
  out += "\n";
  page.foot = page.line();
  if (several) {
    t.paint(out, s.help, "tab/←/→ choose agent • ↑/↓ choose option • enter select • q quit");
    out += "\n\n";
  }
  warningRows(m, t, t.statusWarning, out);
}

void providerScreen(const Model& m, const Theme& t, Page& page) {
  std::string& out = page.text;
  const Styles& s = t.styles;
  out += "┌   ";
  t.paint(out, s.title, "Step 1: Choose Provider");
  out += "\n│\n";
  noticeRows(m, t, "│", out);
  for (std::size_t i = 0; i < m.providers.size(); ++i) {
    const catalogue::Provider& p = m.providers[i];
    listRow(page, t, static_cast<std::int64_t>(i) == m.cursor,
            p.NeedsKey ? p.Name + " (API Key Required)" : p.Name);
    out += "│   ";
    t.paint(out, s.dimDesc, p.Description);
    out += '\n';
    if (i + 1 < m.providers.size())
      out += "│\n";
  }
  out += "│\n";
  page.foot = page.line();
  out += "└  ";
  t.paint(out, s.help, "↑/↓ navigate • enter select • esc quit");
  out += "\n\n";
  warningRows(m, t, t.providerWarning, out);
}

void credentialsScreen(const Model& m, const Theme& t, Page& page) {
  std::string& out = page.text;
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
  page.foot = page.line();
  out += "└  ";
  t.paint(out, s.help, "Keys are stored locally at ~/.tarnwick/secrets.json");
  out += '\n';
}

void modelScreen(const Model& m, const Theme& t, Page& page) {
  std::string& out = page.text;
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
    listRow(page, t, i == m.cursor, p.Models[i]);
    if (i + 1 < endIdx)
      out += "│\n";
  }
  out += "│\n";
  if (n > 8) {
    out += "│   ";
    t.paint(out, s.dimDesc, "( " + std::to_string(m.cursor + 1) + " / " + std::to_string(n) + " )");
    out += "\n│\n";
  }
  page.foot = page.line();
  out += "└  ";
  t.paint(out, s.help, "↑/↓ navigate • enter select • esc back");
  out += '\n';
}

void agentScreen(const Model& m, const Theme& t, Page& page) {
  std::string& out = page.text;
  const Styles& s = t.styles;
  out += "┌   ";
  t.paint(out, s.title, "Step 3: Choose Agent");
  out += "\n│\n";
  for (std::size_t i = 0; i < m.compatible.size(); ++i) {
    const catalogue::AgentInfo& agent = m.compatible[i];
    listRow(page, t, static_cast<std::int64_t>(i) == m.cursor,
            isMissing(m, agent) ? agent.Name + " (not installed)" : agent.Name);
    out += "│   ";
    t.paint(out, s.dimDesc, agent.Description);
    out += '\n';
    if (i + 1 < m.compatible.size())
      out += "│\n";
  }
  out += "│\n";
  page.foot = page.line();
  out += "└  ";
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

void launchScreen(const Model& m, const Theme& t, Page& page) {
  std::string& out = page.text;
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
  if (std::find(m.unprovisioned.begin(), m.unprovisioned.end(), p.kind) != m.unprovisioned.end()) {
    std::string names;
    for (std::string_view name : catalogue::provisioningVariables(p))
      names += (names.empty() ? "" : " and ") + std::string(name);
    out += "│  ";
    t.paint(out, s.alert, "Warning: " + names + " not set; the agent gets no key");
    out += '\n';
  }
  out += "│\n";
  if (agent != nullptr && agent->kind == catalogue::AgentId::Shell) {
    out += "●  Dropping you into a clean Bash shell.\n│\n";
  } else {
    out += "●  Preconfiguring seamlessly with your credentials.\n";
    out += "│  Spinning up your personalized workspace now.\n";
  }
  out += "│\n";
  page.foot = page.line();
  out += "└  ";
  t.paint(out, s.focusedTitle, " ► [Press Enter to Confirm] ");
  out += '\n';
}

// Where a row wrapped in a narrow window goes on: inside the steps' gutter
// at the row's own indent, under the key hints' text, and on the console
// under the text it continues.
std::string continuationOf(std::string_view row, bool console) {
  // A row painted whole begins with its style: what it says comes after.
  while (!row.empty() && row.front() == '\x1b')
    row.remove_prefix(tui::escapeEnd(row, 0));
  const auto spacesFrom = [row](std::size_t at) {
    const std::size_t end = row.find_first_not_of(' ', at);
    return (end == std::string_view::npos ? row.size() : end) - at;
  };
  if (console) {
    if (row.starts_with("► ") || row.starts_with("● "))
      return "  ";
    return std::string(spacesFrom(0), ' ');
  }
  if (row.starts_with("└"))
    return "   ";
  for (std::string_view gutter : {"┌", "│", "◇", "●"}) {
    if (row.starts_with(gutter))
      return "│" + std::string(std::max<std::size_t>(2, spacesFrom(gutter.size())), ' ');
  }
  return "";
}

std::string joined(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& row : rows) {
    if (!out.empty())
      out += '\n';
    out += row;
  }
  return out;
}

// A page's rows in a window `columns` wide: a row wider than that wraps
// rather than losing its end. `firstRow[i]` is where line i begins.
struct Rows {
  std::vector<std::string> rows;
  std::vector<std::size_t> firstRow;
};

Rows wrappedRows(std::string_view text, int columns, bool eastAsian, bool console) {
  Rows out;
  for (std::string_view line : tui::splitRows(text)) {
    out.firstRow.push_back(out.rows.size());
    for (std::string& row : tui::wrapLine(line, columns, eastAsian, continuationOf(line, console)))
      out.rows.push_back(std::move(row));
  }
  out.firstRow.push_back(out.rows.size());
  return out;
}

// The page in `height` rows: its title and the row under it, a window of
// the rows between that holds the highlighted line (or starts at the top),
// then the foot. Where the rows between do not fit, their empty spacer
// rows go first.
std::string scrolled(const Page& page, const Rows& wrapped, std::size_t height) {
  const std::vector<std::string>& rows = wrapped.rows;
  const std::size_t lines = wrapped.firstRow.size() - 1;
  auto rowOf = [&](std::size_t line) { return wrapped.firstRow[std::min(line, lines)]; };
  const std::size_t count = rows.size();
  const std::size_t top = rowOf(2);
  const std::size_t tail = std::max(top, page.foot ? rowOf(*page.foot) : count);
  const std::size_t fixed = top + (count - tail);
  const std::size_t room = height > fixed ? height - fixed : 1;

  std::vector<std::size_t> middle;  // the rows between, by index
  for (std::size_t i = top; i < tail; ++i)
    middle.push_back(i);
  if (middle.size() > room) {
    std::erase_if(middle, [&](std::size_t i) { return rows[i] == "│" || rows[i].empty(); });
  }
  const std::size_t focusRow = page.focus > 0 ? rowOf(page.focus) : top;
  const auto focus = static_cast<std::size_t>(
      std::lower_bound(middle.begin(), middle.end(), focusRow) - middle.begin());
  // The highlighted row a third of the way down: the rows that follow it
  // (a description) show with it.
  std::size_t first = focus > (room - 1) / 3 ? focus - (room - 1) / 3 : 0;
  first = std::min(first, middle.size() > room ? middle.size() - room : 0);

  std::vector<std::string> shown(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(top));
  for (std::size_t i = first; i < std::min(first + room, middle.size()); ++i)
    shown.push_back(rows[middle[i]]);
  shown.insert(shown.end(), rows.begin() + static_cast<std::ptrdiff_t>(tail), rows.end());
  return joined(shown);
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
  Page page;
  page.text.reserve(16384);
  switch (m.state) {
    case stateStatus:
      statusScreen(m, t, page);
      break;
    case stateProvider:
      providerScreen(m, t, page);
      break;
    case stateCredentials:
      credentialsScreen(m, t, page);
      break;
    case stateModel:
      modelScreen(m, t, page);
      break;
    case stateAgent:
      agentScreen(m, t, page);
      break;
    case stateLaunch:
      launchScreen(m, t, page);
      break;
  }
  const int columns = m.windowColumns;
  const int rows = m.windowRows;
  if (rows <= 0 || columns <= 0)
    return t.head + page.text;
  if (columns < kMinColumns || rows < kMinRows) {
    // Short enough for most windows below the smallest.
    return "Enlarge the window to at least " + std::to_string(kMinColumns) + "x" +
           std::to_string(kMinRows) + ".";
  }
  const auto height = static_cast<std::size_t>(rows);
  const Rows wrapped = wrappedRows(page.text, columns, t.context.eastAsian, m.state == stateStatus);
  if (t.headColumns <= columns && rowCount(t.head) - 1 + wrapped.rows.size() <= height)
    return t.head + joined(wrapped.rows);
  // A banner that does not fit whole is never cut: the name takes its
  // place on one row, and the page below it scrolls when it must.
  if (wrapped.rows.size() + 1 <= height)
    return t.name + "\n" + joined(wrapped.rows);
  return t.name + "\n" + scrolled(page, wrapped, height - 1);
}

}  // namespace wizard
