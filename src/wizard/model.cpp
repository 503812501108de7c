/*
 * Builds the model a run starts from, then answers questions about a model by reading it, without
 * changing it. `emptyModel` gives the bare provider step, and `initialModel` fills it with what
 * start-up loaded, opening the console instead when agents run. The console helpers share one
 * rule: while agents run, `session` is a copy of the record at `agentCursor`, so whatever moves
 * the cursor must also copy the record. Text that came from a file is checked before it goes into
 * a notice or label.
 */
#include "wizard/model.hpp"

#include <algorithm>
#include <optional>

#include "process/tmux.hpp"

namespace wizard {

tui::TextField newKeyField(bool eastAsianWidths) {
  tui::TextField field;
  field.setPlaceholder("sk-...");
  field.focus();
  field.setCharLimit(kKeyCharLimit);
  field.setWidth(kKeyFieldWidth);
  field.setEchoMask(U'*');
  field.setEastAsianWidths(eastAsianWidths);
  return field;
}

Model emptyModel(bool eastAsianWidths) {
  Model m;
  m.textInput = newKeyField(eastAsianWidths);
  m.state = stateProvider;
  m.providers = catalogue::providers();
  return m;
}

Model initialModel(Loaded loaded, bool eastAsianWidths) {
  Model m = emptyModel(eastAsianWidths);
  m.home = std::move(loaded.home);
  m.configDir = std::move(loaded.configDir);
  m.workFolder = std::move(loaded.workFolder);
  m.unprovisioned = std::move(loaded.unprovisioned);
  m.secrets = std::move(loaded.secrets);
  if (loaded.recorded)
    m.session = *loaded.recorded;
  m.durability = loaded.durability;
  m.tmux = std::move(loaded.tmux);
  // The loaded preference counts only where a session of its own is possible; inside tmux or
  // without it, the launch starts as not durable.
  m.durable = loaded.durable && m.durability == Durability::Available;
  for (const SessionState& ended : loaded.ended)
    m.notice += (m.notice.empty() ? "" : "; ") + endedNotice(ended, loaded.today);
  m.takenSessions = std::move(loaded.takenSessions);
  m.agents = std::move(loaded.agents);
  // With no agent running, the model stays on the provider step and keeps the record loaded above
  // as its session.
  if (m.agents.empty())
    return m;
  m.state = stateStatus;
  // The list is oldest first, so the last entry, the latest launch, stays highlighted unless the
  // loop finds the recorded one.
  m.agentCursor = std::ssize(m.agents) - 1;
  for (std::size_t i = 0; i < m.agents.size() && loaded.recorded; ++i) {
    if (store::sameLaunch(m.agents[i].session, m.session))
      m.agentCursor = static_cast<std::int64_t>(i);
  }
  // Replaces the record from state.json when it matches no running agent, so that the session and
  // the highlighted agent agree.
  m.session = m.agents[static_cast<std::size_t>(m.agentCursor)].session;
  return m;
}

tui::Command Init(const Model&) {
  // The key field's cursor does not blink, so there is nothing to start.
  return tui::Command::None;
}

// The pointer leads into `m.agents`: erasing from that vector or moving the model away ends its
// use.
const RunningAgent* highlightedAgent(const Model& m) {
  if (m.agentCursor < 0 || m.agentCursor >= std::ssize(m.agents))
    return nullptr;
  return &m.agents[static_cast<std::size_t>(m.agentCursor)];
}

std::string stopNotice(std::string_view agent, std::size_t processes) {
  // The id comes from a file: only a plain one is printed.
  const std::string name = process::isPlainAgentId(agent) ? std::string(agent) : "the agent";
  if (processes == 0)
    return name + " had already ended";
  return "Stopped " + name + ": " + std::to_string(processes) +
         (processes == 1 ? " process ended" : " processes ended");
}

// The list is never empty, which callers rely on when they clamp the cursor to its size less one.
// Attach shifts the other options down by one, so a cursor index means different options for
// different agents.
std::vector<ConsoleOption> consoleOptions(const Model& m) {
  const RunningAgent* agent = highlightedAgent(m);
  if (agent != nullptr && agent->durable())
    return {ConsoleOption::Attach, ConsoleOption::Stop, ConsoleOption::DropToShell,
            ConsoleOption::SetupAnother};
  return {ConsoleOption::Stop, ConsoleOption::DropToShell, ConsoleOption::SetupAnother};
}

std::string consoleOptionText(const Model& m, ConsoleOption option) {
  switch (option) {
    case ConsoleOption::Attach:
      return "Attach to " + (process::isPlainAgentId(m.session.Agent) ? m.session.Agent
                                                                      : std::string("the agent"));
    case ConsoleOption::Stop:
      return std::string(kStopText);
    case ConsoleOption::DropToShell:
      return std::string(kDropToShellText);
    case ConsoleOption::SetupAnother:
      return std::string(kSetupAnotherText);
  }
  return {};
}

std::string durableSessionFor(const Model& m) {
  return process::durableSessionName(m.session.Agent, m.takenSessions);
}

std::string endedNotice(const SessionState& session, std::string_view today) {
  const std::string name =
      process::isPlainAgentId(session.Agent) ? session.Agent : std::string("An agent");
  const catalogue::Provider* provider = catalogue::findProvider(session.Provider);
  std::string details = provider != nullptr ? provider->Name : std::string();
  // "2026-12-18T10:02:05+01:00": the time as recorded, to the minute, with
  // its date unless that was today.
  const std::string_view at = session.StartedAt;
  // The first 16 characters must be there and of the right kind before the fixed cuts below: 0 to
  // 9 for the date, 11 to 15 for the time. Any other text is left out of the notice.
  const bool timestamp =
      at.size() >= 16 && at[10] == 'T' && std::all_of(at.begin(), at.begin() + 16, [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == ':' || c == 'T';
      });
  if (timestamp) {
    std::string started = "started ";
    if (at.substr(0, 10) != today)
      started += std::string(at.substr(0, 10)) + " ";
    started += std::string(at.substr(11, 5));
    details += (details.empty() ? "" : ", ") + started;
  }
  return name + (details.empty() ? "" : " (" + details + ")") + " has ended";
}

bool isMissing(const Model& m, const catalogue::AgentInfo& agent) {
  return std::find(m.missingAgents.begin(), m.missingAgents.end(), agent.kind) !=
         m.missingAgents.end();
}

// The provider list must not be empty, since an unknown id falls back to its first row. The row
// belongs to the catalogue, not to the model, so the reference does not depend on the model's
// lifetime.
const catalogue::Provider& getProviderInfo(const Model& m) {
  for (const catalogue::Provider& p : m.providers) {
    if (p.ID == m.session.Provider)
      return p;
  }
  return m.providers.front();
}

}  // namespace wizard
