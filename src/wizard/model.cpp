#include "wizard/model.hpp"

#include <unistd.h>

#include <algorithm>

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
  if (store::loadState(m.configDir, m.session) && m.session.IsRunning &&
      store::isRecordedAgent(m.session)) {
    m.state = stateStatus;
    // Started from the agent's own shell: stopping the agent stops this
    // program's parents, so the stop waits until the terminal is given back.
    m.insideAgentTree = store::isAncestor(static_cast<pid_t>(m.session.PID), getpid());
    m.tmuxSessionExists = isPlainAgentId(m.session.Agent) &&
                          store::tmuxSessionExists(tmuxSessionName(m.session.Agent));
  }
  store::loadSecrets(m.configDir, m.secrets);
  return m;
}

tui::Command Init(const Model&) {
  // The key field's cursor does not blink, so there is nothing to start.
  return tui::Command::None;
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
