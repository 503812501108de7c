#include "wizard/model.hpp"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "store/proc.hpp"
#include "store/process_tree.hpp"
#include "store/store.hpp"
#include "store/tmux.hpp"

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

Model initialModel(const tui::Environment& env, bool eastAsianWidths) {
  Model m = emptyModel(eastAsianWidths);
  m.home = store::homeDirectory(env.value("HOME"));
  m.configDir = store::openConfigDir(m.home);
  m.workFolder = store::currentWorkFolder(m.home);
  for (const catalogue::Provider& p : m.providers) {
    if (!catalogue::isProvisioned(p, env))
      m.unprovisioned.push_back(p.id);
  }
  const bool loaded = store::loadState(m.configDir, m.session);
  // Every launch listed, and the one state.json records (a record written
  // before there was a list, or by hand), when its agent still runs.
  std::vector<SessionState> launches = store::loadLaunches(m.configDir);
  const auto recorded = [&m](const SessionState& s) {
    return s.PID == m.session.PID && s.StartedAt == m.session.StartedAt;
  };
  if (loaded && m.session.IsRunning && std::none_of(launches.begin(), launches.end(), recorded))
    launches.push_back(m.session);
  std::optional<std::int64_t> latest;
  for (SessionState& launch : launches) {
    if (!store::isRecordedAgent(launch))
      continue;
    if (recorded(launch))
      latest = std::ssize(m.agents);
    // Started from the agent's own shell: stopping the agent stops this
    // program's parents, so the stop waits until the terminal is given back.
    const bool ancestor = store::isAncestor(static_cast<pid_t>(launch.PID), getpid());
    const bool tmux =
        isPlainAgentId(launch.Agent) && store::tmuxSessionExists(tmuxSessionName(launch.Agent));
    m.agents.push_back({std::move(launch), ancestor, tmux});
  }
  if (!m.agents.empty()) {
    m.state = stateStatus;
    m.agentCursor = latest.value_or(std::ssize(m.agents) - 1);
    m.session = m.agents[static_cast<std::size_t>(m.agentCursor)].session;
  }
  store::loadSecrets(m.configDir, m.secrets);
  return m;
}

tui::Command Init(const Model&) {
  // The key field's cursor does not blink, so there is nothing to start.
  return tui::Command::None;
}

const RunningAgent* highlightedAgent(const Model& m) {
  if (m.agentCursor < 0 || m.agentCursor >= std::ssize(m.agents))
    return nullptr;
  return &m.agents[static_cast<std::size_t>(m.agentCursor)];
}

std::string stopNotice(std::string_view agent, std::size_t processes) {
  // The id comes from a file: only a plain one is printed.
  const std::string name = isPlainAgentId(agent) ? std::string(agent) : "the agent";
  if (processes == 0)
    return name + " had already ended";
  return "Stopped " + name + ": " + std::to_string(processes) +
         (processes == 1 ? " process ended" : " processes ended");
}

Model agentStopped(Model m, std::string_view agent, std::size_t processes) {
  m.notice = stopNotice(agent, processes);
  return m;
}

bool isMissing(const Model& m, const catalogue::AgentInfo& agent) {
  return std::find(m.missingAgents.begin(), m.missingAgents.end(), agent.id) !=
         m.missingAgents.end();
}

Model agentsLookedUp(Model m, std::vector<catalogue::AgentId> missing) {
  m.missingAgents = std::move(missing);
  return m;
}

const catalogue::Provider& getProviderInfo(const Model& m) {
  for (const catalogue::Provider& p : m.providers) {
    if (p.ID == m.session.Provider)
      return p;
  }
  return m.providers.front();
}

}  // namespace wizard
