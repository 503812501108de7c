#include "wizard/view.hpp"

#include <algorithm>
#include <array>

#include "process/tmux.hpp"
#include "tui/display_width.hpp"
#include "tui/glyphs.hpp"
#include "tui/utf8.hpp"
#include "wizard/credentials.hpp"
#include "wizard/page.hpp"

namespace wizard {

namespace {

using Part = Page::Part;

// The steps draw a gutter down the left: "┌" at the title, "│" beside the
// rows, "◇" or "●" at a list row and "└" at the key hints. A row wrapped
// in a narrow window goes on inside the gutter, under its own text.
struct Gutter {
  std::string_view mark;    // what starts the row
  std::string_view indent;  // what its wrapped rows go on behind
};
constexpr Gutter kTitle{"┌   ", "│   "};
constexpr Gutter kBoxedTitle{"┌  ", "│  "};  // a title painted with spaces of its own
constexpr Gutter kText{"│  ", "│  "};
constexpr Gutter kDescription{"│   ", "│   "};
constexpr Gutter kListed{"◇  ", "│  "};
constexpr Gutter kChosen{"●  ", "│  "};
constexpr Gutter kHints{"└  ", "   "};
constexpr std::string_view kBar = "│";

// Starts a step's row behind its mark.
std::string& stepRow(Page& page, Gutter gutter) {
  std::string& out = page.line(gutter.indent);
  out += gutter.mark;
  return out;
}

// A step's title and the bar under it: the page's head.
void stepTitle(Page& page, const Theme& t, Gutter gutter, const tui::Style& style,
               std::string_view title) {
  t.paint(stepRow(page, gutter), style, title);
  page.spacer(kBar);
  page.begin(Part::Body);
}

// A step's key hints and the empty row under them: its foot.
void stepHints(Page& page, const Theme& t, const tui::Style& style, std::string_view hints) {
  page.begin(Part::Foot);
  t.paint(stepRow(page, kHints), style, hints);
  page.line();
}

// A list row: the marker and the text, highlighted when under the cursor.
void listRow(Page& page, const Theme& t, bool focused, std::string_view text) {
  std::string& out = stepRow(page, focused ? kChosen : kListed);
  if (focused)
    page.focusHere();
  t.paint(out, focused ? t.styles.focusedTitle : t.styles.normalTitle, text);
}

// List rows with a description under each, a bar between them and one
// after the last: `title(i)` and `description(i)` give row i's texts.
template <typename Title, typename Description>
void describedList(Page& page, const Theme& t, std::int64_t cursor, std::size_t count, Title title,
                   Description description) {
  for (std::size_t i = 0; i < count; ++i) {
    listRow(page, t, static_cast<std::int64_t>(i) == cursor, title(i));
    t.paint(stepRow(page, kDescription), t.styles.dimDesc, description(i));
    if (i + 1 < count)
      page.spacer(kBar);
  }
  page.spacer(kBar);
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
void warningRows(const Model& m, const Theme& t, const std::string& box, Page& page) {
  if (m.windowColumns <= 0 || t.warningColumns <= m.windowColumns)
    page.line() += box;
  else
    page.line() += t.warningLine;
}

// What the last stop did, and a record it could not write, each on a row
// of its own with a spacer after: behind the gutter on the steps, at the
// margin on the console.
void noticeRows(const Model& m, const Theme& t, bool steps, Page& page) {
  const std::pair<const std::string*, const tui::Style*> rows[] = {
      {&m.notice, &t.styles.success}, {&m.saveProblem, &t.styles.alert}};
  for (const auto& [text, style] : rows) {
    if (text->empty())
      continue;
    t.paint(steps ? stepRow(page, kDescription) : page.line(), *style, *text);
    page.spacer(steps ? kBar : "");
  }
}

// One agent: its details, as the console has always shown them.
void agentDetails(const Model& m, const Theme& t, Page& page) {
  t.paint(page.line("  "), t.styles.success,
          "● Agent " + printable(m.session.Agent) + " is running");
  page.line("  ") += "  Provider: " + printable(m.session.Provider);
  page.line("  ") += "  Model:    " + printable(m.session.Model);
  page.line("  ") += "  Started:  " + printable(m.session.StartedAt);
  page.line("  ") += "  PID:      " + std::to_string(m.session.PID);
  page.spacer();
}

// Several agents: one row each (agent, provider, model, since when) in
// aligned columns, the highlighted one marked. Where such a row is wider
// than the window, the start goes on a row of its own under the names.
void agentList(const Model& m, const Theme& t, Page& page) {
  t.paint(page.line(), t.styles.success,
          "● " + std::to_string(m.agents.size()) + " agents are running");
  page.spacer();
  constexpr std::size_t kFields = 4;
  constexpr std::string_view kMarkIndent = "   ";
  std::vector<std::array<std::string, kFields>> rows;
  std::array<int, kFields> widths{};
  for (const RunningAgent& a : m.agents) {
    rows.push_back({printable(a.session.Agent), printable(a.session.Provider),
                    printable(a.session.Model), "since " + printable(a.session.StartedAt)});
    for (std::size_t f = 0; f < kFields; ++f)
      widths[f] = std::max(widths[f], tui::textWidth(rows.back()[f], t.context.eastAsian));
  }
  int rowWidth = static_cast<int>(kMarkIndent.size());
  for (int width : widths)
    rowWidth += width + 2;
  const bool startBelow = m.windowColumns > 0 && rowWidth - 2 > m.windowColumns;
  const std::size_t aligned = startBelow ? kFields - 1 : kFields;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string text;
    for (std::size_t f = 0; f < aligned; ++f) {
      text += rows[i][f];
      if (f + 1 < aligned) {
        text.append(static_cast<std::size_t>(widths[f] -
                                             tui::textWidth(rows[i][f], t.context.eastAsian) + 2),
                    ' ');
      }
    }
    const bool focused = static_cast<std::int64_t>(i) == m.agentCursor;
    std::string& out = page.line(kMarkIndent);
    out += focused ? "●  " : "◇  ";
    t.paint(out, focused ? t.styles.focusedTitle : t.styles.normalTitle, text);
    if (startBelow)
      page.line(kMarkIndent) += std::string(kMarkIndent) + rows[i].back();
  }
  page.spacer();
}

// The question before a stop: the agent, its start and what the stop
// ends; only `y` stops.
void stopQuestion(const Model& m, const Theme& t, Page& page) {
  t.paint(
      page.line(), t.styles.alert,
      "Stop " + printable(m.session.Agent) + " (started " + printable(m.session.StartedAt) + ")?");
  std::vector<std::string> names;
  for (const std::string& name : m.stopProcesses) {
    if (std::string shown = printable(name);
        std::find(names.begin(), names.end(), shown) == names.end())
      names.push_back(std::move(shown));
  }
  std::string ends;
  if (!names.empty()) {
    const std::size_t n = m.stopProcesses.size();
    ends = "It ends " + std::to_string(n) + (n == 1 ? " process (" : " processes (");
    for (std::size_t i = 0; i < names.size(); ++i)
      ends += (i == 0 ? "" : ", ") + names[i];
    ends += ")";
  }
  const RunningAgent* agent = highlightedAgent(m);
  if (agent != nullptr && agent->durable()) {
    ends += (ends.empty() ? "It ends its tmux session " : " and its tmux session ") +
            printable(agent->session.TmuxSession);
  }
  if (!ends.empty())
    page.line() += ends + ".";
  t.paint(page.line(), t.styles.help, "y stops it • any other key keeps it running");
  page.spacer();
}

void statusScreen(const Model& m, const Theme& t, Page& page) {
  const Styles& s = t.styles;
  t.paint(page.line(), s.title, "Tarnwick Console - Status");
  page.spacer();
  // What the last stop did is in the head: a short window keeps it on top.
  noticeRows(m, t, false, page);
  page.begin(Part::Body);
  const bool several = m.agents.size() > 1;
  if (several) {
    agentList(m, t, page);
    page.line() += "What would you like to do with " + printable(m.session.Agent) + "?";
  } else {
    agentDetails(m, t, page);
    page.line() += "What would you like to do?";
  }
  page.spacer();
  const std::vector<ConsoleOption> options = consoleOptions(m);
  for (std::int64_t i = 0; i < std::ssize(options); ++i) {
    std::string& out = page.line("  ");
    const std::string text = consoleOptionText(m, options[static_cast<std::size_t>(i)]);
    if (i == m.cursor) {
      page.focusHere();
      t.paint(out, s.focusedTitle, "► " + text);
    } else {
      t.paint(out, s.normalTitle, "  " + text);
    }
    page.spacer();
  }
  if (m.stopAsked)
    stopQuestion(m, t, page);
  // The hint is a command to copy: for an agent in a session of its own,
  // the command that attaches to it; else it names the user's tmux session
  // only when tmux has it and only for a plain id.
  std::string& hint = page.line();
  const RunningAgent* agent = highlightedAgent(m);
  if (agent != nullptr && agent->durable()) {
    t.paint(hint, s.help,
            "\nHint: To attach by hand, run `" +
                process::attachHint(process::durableSocket(m.configDir, agent->session.TmuxSession),
                                    m.home) +
                "`");
  } else if (agent != nullptr && agent->tmuxSession && process::isPlainAgentId(m.session.Agent)) {
    t.paint(hint, s.help,
            "\nHint: To attach via tmux later, run `tmux attach -t " +
                process::tmuxSessionName(m.session.Agent) + "`");
  }
  page.begin(Part::Foot);
  if (several) {
    t.paint(page.line(), s.help,
            "tab/←/→ choose agent • ↑/↓ choose option • enter select • q quit");
    page.line();
  }
  warningRows(m, t, t.statusWarning, page);
}

void providerScreen(const Model& m, const Theme& t, Page& page) {
  // The title and what the last stop did form the head: a short window
  // keeps both on top while the list scrolls.
  t.paint(stepRow(page, kTitle), t.styles.title, "Step 1: Choose Provider");
  page.spacer(kBar);
  noticeRows(m, t, true, page);
  page.begin(Part::Body);
  describedList(
      page, t, m.cursor, m.providers.size(),
      [&](std::size_t i) {
        const catalogue::Provider& p = m.providers[i];
        return p.NeedsKey ? p.Name + " (API Key Required)" : p.Name;
      },
      [&](std::size_t i) { return std::string_view(m.providers[i].Description); });
  stepHints(page, t, t.styles.help, "↑/↓ navigate • enter select • esc quit");
  warningRows(m, t, t.providerWarning, page);
}

void credentialsScreen(const Model& m, const Theme& t, Page& page) {
  stepTitle(page, t, kTitle, t.styles.title, "Credentials for " + m.session.Provider);
  stepRow(page, kListed) += m.textInput.codePoints().empty()
                                ? "Enter your API Key:"
                                : "Press Enter to use existing key, or type to over-write:";
  page.spacer(kBar);
  stepRow(page, kText) += m.textInput.view(t.context.profile);
  // Enter takes the stored key as it stands: this says which one it is.
  if (const auto stored = m.secrets.find(m.session.Provider);
      m.replaceOnType && stored != m.secrets.end())
    t.paint(stepRow(page, kText), t.styles.dimDesc,
            "Stored key: " + maskedKey(m.session.Provider, stored->second));
  page.spacer(kBar);
  if (!m.credsValidMsg.empty()) {
    t.paint(stepRow(page, kText), t.styles.success, m.credsValidMsg);
    page.spacer(kBar);
  }
  stepHints(page, t, t.styles.help, "Keys are stored locally at ~/.tarnwick/secrets.json");
}

void modelScreen(const Model& m, const Theme& t, Page& page) {
  const catalogue::Provider& p = getProviderInfo(m);
  stepTitle(page, t, kTitle, t.styles.title, "Step 2: Choose Model (" + p.Name + ")");
  const auto n = static_cast<std::int64_t>(p.Models.size());
  // At most eight rows show; while scrolling the cursor row stays fifth.
  std::int64_t startIdx = 0;
  if (n > 8)
    startIdx = std::clamp<std::int64_t>(m.cursor - 4, 0, n - 8);
  const std::int64_t endIdx = std::min<std::int64_t>(startIdx + 8, n);
  for (std::int64_t i = startIdx; i < endIdx; ++i) {
    listRow(page, t, i == m.cursor, p.Models[i]);
    if (i + 1 < endIdx)
      page.spacer(kBar);
  }
  page.spacer(kBar);
  if (n > 8) {
    t.paint(stepRow(page, kDescription), t.styles.dimDesc,
            "( " + std::to_string(m.cursor + 1) + " / " + std::to_string(n) + " )");
    page.spacer(kBar);
  }
  stepHints(page, t, t.styles.help, "↑/↓ navigate • enter select • esc back");
}

void agentScreen(const Model& m, const Theme& t, Page& page) {
  stepTitle(page, t, kTitle, t.styles.title, "Step 3: Choose Agent");
  describedList(
      page, t, m.cursor, m.compatible.size(),
      [&](std::size_t i) {
        const catalogue::AgentInfo& agent = m.compatible[i];
        return isMissing(m, agent) ? agent.Name + " (not installed)" : agent.Name;
      },
      [&](std::size_t i) { return std::string_view(m.compatible[i].get().Description); });
  stepHints(page, t, t.styles.help, "↑/↓ navigate • enter select • esc back");
}

// The folder the agent works in, and what happens to the agent's question
// whether to trust it: answered for the user (Claude Code, Codex CLI), or
// asked (Claude Code says so; today's Codex asks none).
void folderRows(const Model& m, const catalogue::AgentInfo* agent, Page& page) {
  if (m.workFolder.path.empty())
    return;
  std::string& out = stepRow(page, kText);
  out += "Folder: " + printable(m.workFolder.shown);
  if (agent == nullptr || (agent->adapter != catalogue::Adapter::ClaudeCode &&
                           agent->adapter != catalogue::Adapter::Codex))
    return;
  if (m.workFolder.trust == store::FolderTrust::Trusted) {
    out += " (trusted for " + agent->Name + ")";
  } else if (agent->adapter == catalogue::Adapter::ClaudeCode) {
    stepRow(page, kText) +=
        "Claude Code will ask whether you trust it: choose Yes, I trust this folder";
  }
}

// Whether the agent outlives this terminal, and the key that changes it.
void durabilityRows(const Model& m, const Theme& t, Page& page) {
  std::string& out = stepRow(page, kText);
  switch (m.durability) {
    case Durability::Available:
      if (m.durable) {
        out += "Keeps running if this connection drops (tmux session " + durableSessionFor(m) + ")";
        t.paint(stepRow(page, kText), t.styles.help,
                "t: end with this terminal instead • detach from tmux with ctrl+b d");
      } else {
        out += "Ends with this terminal";
        t.paint(stepRow(page, kText), t.styles.help,
                "t: keep it running in tmux if the connection drops");
      }
      break;
    case Durability::InsideTmux:
      out += "Runs in this tmux pane, which keeps it running if the connection drops";
      break;
    case Durability::NoTmux:
      out +=
          "Ends with this terminal (apt-get install tmux keeps it running if the connection "
          "drops)";
      break;
  }
}

void launchScreen(const Model& m, const Theme& t, Page& page) {
  const Styles& s = t.styles;
  const catalogue::Provider& p = getProviderInfo(m);
  const catalogue::AgentInfo* agent = catalogue::findAgent(m.session.Agent);
  stepTitle(page, t, kBoxedTitle, s.focusedTitle, " Ready to Launch ");
  stepRow(page, kListed) += "Provider: " + p.Name;
  page.spacer(kBar);
  stepRow(page, kListed) += "Model: " + m.session.Model;
  page.spacer(kBar);
  stepRow(page, kListed) += "Agent: " + (agent != nullptr ? agent->Name : m.session.Agent);
  // A missing agent is said before the launch, with what installs it when
  // the catalogue knows; the user may still launch (and lands in a shell).
  if (agent != nullptr && isMissing(m, *agent))
    t.paint(stepRow(page, kText), s.alert, missingAgentNote(*agent));
  folderRows(m, agent, page);
  if (agent != nullptr && agent->kind != catalogue::AgentId::Shell)
    durabilityRows(m, t, page);
  // The platform's credentials are missing: said here, before the launch
  // prints the full warning.
  if (std::find(m.unprovisioned.begin(), m.unprovisioned.end(), p.kind) != m.unprovisioned.end()) {
    std::string names;
    for (std::string_view name : catalogue::provisioningVariables(p))
      names += (names.empty() ? "" : " and ") + std::string(name);
    t.paint(stepRow(page, kText), s.alert, "Warning: " + names + " not set; the agent gets no key");
  }
  page.spacer(kBar);
  if (agent != nullptr && agent->kind == catalogue::AgentId::Shell) {
    stepRow(page, kChosen) += "Dropping you into a clean Bash shell.";
  } else {
    stepRow(page, kChosen) += "Preconfiguring seamlessly with your credentials.";
    stepRow(page, kText) += "Spinning up your personalized workspace now.";
  }
  // What the launch writes before it starts anything (the shell too: Claude
  // Code may be started from it).
  t.paint(stepRow(page, kText), s.help,
          "Prepares Claude Code's ~/.claude.json and ~/.claude/settings.json first");
  page.spacer(kBar);
  stepHints(page, t, s.focusedTitle, " ► [Press Enter to Confirm] ");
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

namespace {

std::string fittedView(const Model& m, const Theme& t);

}  // namespace

std::string View(const Model& m, const Theme& t) {
  // Where the terminal cannot draw the glyphs, their ASCII stand-ins, each
  // as wide: the layout is the same.
  if (t.context.ascii)
    return tui::asciiGlyphs(fittedView(m, t));
  return fittedView(m, t);
}

namespace {

std::string fittedView(const Model& m, const Theme& t) {
  Page page;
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
    return t.head + page.text();
  if (columns < kMinColumns || rows < kMinRows) {
    // Short enough for most windows below the smallest.
    return "Enlarge the window to at least " + std::to_string(kMinColumns) + "x" +
           std::to_string(kMinRows) + ".";
  }
  const auto height = static_cast<std::size_t>(rows);
  const Rows wrapped = page.wrap(columns, t.context.eastAsian);
  if (t.headColumns <= columns && rowCount(t.head) - 1 + wrapped.size() <= height)
    return t.head + wrapped.all();
  // A banner that does not fit whole is never cut: the name takes its
  // place on one row, and the page below it scrolls when it must.
  if (wrapped.size() + 1 <= height)
    return t.name + "\n" + wrapped.all();
  return t.name + "\n" + wrapped.window(height - 1);
}

}  // namespace

}  // namespace wizard
