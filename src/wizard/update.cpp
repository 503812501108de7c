#include <algorithm>
#include <optional>

#include "tui/utf8.hpp"

#include "wizard/model.hpp"
#include "wizard/steps.hpp"

namespace wizard {

namespace {

using catalogue::AgentId;

// The length of the list that `cursor` indexes in the current state.
std::int64_t listLength(const Model& m) {
  switch (m.state) {
    case stateStatus:
      return std::ssize(consoleOptions(m));
    case stateProvider:
      return static_cast<std::int64_t>(m.providers.size());
    case stateModel:
      return static_cast<std::int64_t>(getProviderInfo(m).Models.size());
    case stateAgent:
      return static_cast<std::int64_t>(m.compatible.size());
    default:
      return 0;
  }
}

// The row of the list now shown that holds what was chosen there (the
// provider, the model, the agent); nothing when none does.
std::optional<std::int64_t> chosenRow(const Model& m) {
  const auto at = [](const auto& rows, const auto& id) -> std::optional<std::int64_t> {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (id(rows[i]))
        return static_cast<std::int64_t>(i);
    }
    return std::nullopt;
  };
  switch (m.state) {
    case stateProvider:
      return at(m.providers,
                [&](const catalogue::Provider& p) { return p.ID == m.session.Provider; });
    case stateModel:
      return at(getProviderInfo(m).Models,
                [&](const std::string& model) { return model == m.session.Model; });
    case stateAgent:
      return at(m.compatible,
                [&](const catalogue::AgentInfo& a) { return a.ID == m.session.Agent; });
    default:
      return std::nullopt;
  }
}

// Going back: esc keeps the session and the messages, and the list it
// returns to highlights what was chosen there, so that a habitual enter
// chooses it again; a cursor beyond the (shorter) list now shown that
// holds no choice lands on its last row, so the list always shows its
// highlighted row and up and down act at once.
void goBack(Model& m) {
  const State from = m.state;
  switch (m.state) {
    case stateCredentials:
      m.state = stateProvider;
      break;
    case stateModel: {
      const catalogue::Provider& p = getProviderInfo(m);
      if (p.NeedsKey) {
        m.state = stateCredentials;
        if (auto stored = m.secrets.find(p.ID); stored != m.secrets.end()) {
          m.textInput.setValue(stored->second);
          m.replaceOnType = !stored->second.empty();
          m.storedKeyInField = m.replaceOnType;
        }
      } else {
        m.state = stateProvider;
      }
      break;
    }
    case stateAgent:
      m.state = stateModel;
      break;
    case stateLaunch:
      m.state = stateAgent;
      break;
    case stateStatus:
      // esc answers the stop's question as any key but `y` does.
      m.stopAsked = false;
      m.stopProcesses.clear();
      break;
    default:
      break;
  }
  if (const auto row = chosenRow(m); row && m.state != from)
    m.cursor = *row;
  if (const std::int64_t n = listLength(m); n > 0 && m.cursor >= n)
    m.cursor = n - 1;
}

// Characters that came in one read outside a paste: on the lists and the
// console each is the key it is ("jjj" moves three rows), as when typed
// one at a time; the key field takes them as text. Nothing when the key is
// a named key or one character.
std::vector<tui::Key> charactersAsKeys(const Model& m, const tui::Key& key) {
  if (m.state == stateCredentials || key.paste || key.special != tui::NamedKey::None ||
      key.character != 0 || key.modifiers != 0 || key.chars.empty())
    return {};
  std::vector<tui::Key> keys;
  for (std::size_t pos = 0; pos < key.chars.size();) {
    const tui::DecodedChar c = tui::decodeUtf8(key.chars, pos);
    keys.push_back(tui::Key::characters(key.chars.substr(pos, c.length)));
    pos += c.length;
  }
  return keys;
}

}  // namespace

bool moveCursor(Model& m, const tui::Key& key) {
  const std::int64_t n = listLength(m);
  if (key.is(tui::keys::j) || key.is(tui::keys::down)) {
    m.cursor = m.cursor + 1 > n - 1 ? 0 : m.cursor + 1;
    return true;
  }
  if (key.is(tui::keys::k) || key.is(tui::keys::up)) {
    m.cursor = m.cursor - 1 < 0 ? n - 1 : m.cursor - 1;
    return true;
  }
  return false;
}

namespace {

// The highlighted index, held inside the list: after esc from a longer
// list the cursor can lie beyond a shorter one.
std::size_t selectedIndex(const Model& m) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(m.cursor, 0, listLength(m) - 1));
}

UpdateResult chooseProvider(Model m) {
  const catalogue::Provider& p = m.providers[selectedIndex(m)];
  m.session.Provider = p.ID;
  m.cursor = 0;
  if (p.NeedsKey) {
    m.state = stateCredentials;
    auto stored = m.secrets.find(p.ID);
    const bool filled = stored != m.secrets.end() && !stored->second.empty();
    if (filled) {
      m.textInput.setValue(stored->second);
    } else {
      m.textInput.reset();
    }
    m.replaceOnType = filled;
    m.storedKeyInField = filled;
    m.keyNotStored = false;
    m.credsValidMsg.clear();
  } else {
    m.state = stateModel;
  }
  return {std::move(m), tui::Command::ClearScreen};
}

UpdateResult chooseModel(Model m) {
  const catalogue::Provider& p = getProviderInfo(m);
  m.session.Model = p.Models[selectedIndex(m)];
  m.compatible.clear();
  for (AgentId id : p.Agents) {
    const catalogue::AgentInfo& agent = catalogue::agent(id);
    if (catalogue::isAgentCompatibleWithModel(agent, m.session.Model))
      m.compatible.push_back(agent);
  }
  m.compatible.push_back(catalogue::agent(AgentId::Shell));
  m.state = stateAgent;
  m.cursor = 0;
  return {std::move(m), Reply(tui::Command::ClearScreen, {LookForAgents{}})};
}

UpdateResult chooseAgent(Model m) {
  m.session.Agent = m.compatible[selectedIndex(m)].get().ID;
  m.state = stateLaunch;
  Reply reply(tui::Command::ClearScreen, {JudgeFolder{m.home}});
  return {std::move(m), std::move(reply)};
}

UpdateResult confirmLaunch(Model m, store::LocalTime now) {
  m.session.StartedAt = store::formatRfc3339(now);
  m.session.IsRunning = true;
  if (catalogue::isShell(m.session.Agent)) {
    m.session.IsRunning = false;
    m.actionToTake = Handoff::OpenShell;
  } else {
    m.actionToTake = Handoff::LaunchAgent;
  }
  return {std::move(m), tui::Command::Quit};
}

}  // namespace

namespace {

struct OutcomeUpdate {
  Model& m;
  void operator()(const KeyStored& e) const {
    if (!e.ok)
      m = keyNotSaved(std::move(m), e.reason);
  }
  void operator()(const StateSaved& e) const {
    if (!e.ok)
      m.saveProblem = "Stop not recorded: " + e.reason;
  }
  void operator()(const AgentStopped& e) const { m.notice = stopNotice(e.agent, e.processes); }
  void operator()(const AgentsFound& e) const { m.missingAgents = e.missing; }
  void operator()(const StopSurveyed& e) const {
    if (m.stopAsked)
      m.stopProcesses = e.processes;
  }
  // The choice holds for this launch whatever the file says.
  void operator()(const PreferenceSaved&) const {}
  void operator()(const FolderJudged& e) const { m.workFolder = e.folder; }
};

}  // namespace

Model Update(Model m, const Outcome& outcome) {
  std::visit(OutcomeUpdate{m}, outcome);
  return m;
}

bool readsClock(const Model& m, const tui::Message& message) {
  return m.state == stateLaunch && std::holds_alternative<tui::Key>(message);
}

UpdateResult Update(Model m, const tui::Message& message, store::LocalTime now) {
  if (const auto* size = std::get_if<tui::WindowSize>(&message)) {
    m.windowColumns = size->columns;
    m.windowRows = size->rows;
    // The key field narrows in a window too narrow for it, so that its
    // row, the gutter and the cursor cell after the value still fit.
    m.textInput.setWidth(std::clamp(size->columns - 6, 10, kKeyFieldWidth));
    return {std::move(m), tui::Command::None};
  }
  const tui::Key* key = std::get_if<tui::Key>(&message);
  if (key == nullptr)
    return {std::move(m), tui::Command::None};

  if (const std::vector<tui::Key> keys = charactersAsKeys(m, *key); !keys.empty()) {
    // One key after the other, until one ends the run; the effects in
    // their order, and the strongest command (quit, then clear screen).
    Reply all;
    for (const tui::Key& one : keys) {
      auto [next, reply] = Update(std::move(m), one, now);
      m = std::move(next);
      all.effects.insert(all.effects.end(), reply.effects.begin(), reply.effects.end());
      if (reply.runtime == tui::Command::Quit || all.runtime == tui::Command::None)
        all.runtime = reply.runtime;
      if (all.runtime == tui::Command::Quit)
        break;
    }
    return {std::move(m), std::move(all)};
  }

  // A paste is text, never a command: it goes into the key field and
  // nowhere else, whatever it spells ("q", "enter", "j").
  if (key->paste) {
    if (m.state == stateCredentials)
      return updateCredentials(std::move(m), *key);
    return {std::move(m), tui::Command::None};
  }

  // What the last stop did is said until the user goes on.
  if (key->is(tui::keys::enter)) {
    m.notice.clear();
    m.saveProblem.clear();
  }
  if (key->is(tui::keys::esc)) {
    goBack(m);
    return {std::move(m), tui::Command::None};
  }
  if (key->is(tui::keys::ctrlC) || (key->is(tui::keys::q) && m.state != stateCredentials)) {
    return {std::move(m), tui::Command::Quit};
  }

  switch (m.state) {
    case stateStatus:
      return updateStatus(std::move(m), *key);
    case stateCredentials:
      return updateCredentials(std::move(m), *key);
    case stateProvider:
    case stateModel:
    case stateAgent:
      if (moveCursor(m, *key))
        return {std::move(m), tui::Command::None};
      if (!key->is(tui::keys::enter))
        return {std::move(m), tui::Command::None};
      if (m.state == stateProvider)
        return chooseProvider(std::move(m));
      if (m.state == stateModel)
        return chooseModel(std::move(m));
      return chooseAgent(std::move(m));
    case stateLaunch:
      if (key->is(tui::keys::enter))
        return confirmLaunch(std::move(m), now);
      if (key->is(tui::keys::t) && m.durability == Durability::Available &&
          !catalogue::isShell(m.session.Agent)) {
        // This launch, and the next ones until changed again.
        m.durable = !m.durable;
        Reply reply(tui::Command::None, {SaveDurablePreference{m.durable}});
        return {std::move(m), std::move(reply)};
      }
      return {std::move(m), tui::Command::None};
  }
  return {std::move(m), tui::Command::None};
}

}  // namespace wizard
