#include "wizard/model.hpp"

#include <ctime>

#include "store/process.hpp"
#include "store/store.hpp"

namespace wizard {

tui::TextField newKeyField() {
  tui::TextField field;
  field.setPlaceholder("sk-...");
  field.focus();
  field.setCharLimit(156);
  field.setWidth(40);
  field.setEchoMask(U'*');
  return field;
}

Model initialModel(const tui::Environment& env) {
  Model m;
  m.textInput = newKeyField();
  m.configDir = store::openConfigDir(env.value("HOME"));
  m.state = stateProvider;
  m.providers = catalogue::providers();
  if (store::loadState(m.configDir, m.session) && m.session.IsRunning &&
      store::isPidRunning(m.session.PID, m.session.StartedAt)) {
    m.state = stateStatus;
  }
  store::loadSecrets(m.configDir, m.secrets);
  return m;
}

void saveState(const Model& m) {
  store::saveState(m.configDir, m.session);
}

void saveSecrets(const Model& m) {
  store::saveSecrets(m.configDir, m.secrets);
}

tui::Command Init(const Model&) {
  // The key field's cursor does not blink, so there is nothing to start.
  return tui::Command::None;
}

const catalogue::Provider& getProviderInfo(const Model& m) {
  for (const catalogue::Provider& p : m.providers) {
    if (p.ID == m.session.Provider)
      return p;
  }
  return m.providers.front();
}

std::string nowRfc3339() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  std::string out = stamp;
  long offset = local.tm_gmtoff;
  if (offset == 0)
    return out + "Z";
  out += offset < 0 ? '-' : '+';
  offset = offset < 0 ? -offset : offset;
  const long hours = offset / 3600 % 100, minutes = offset % 3600 / 60;
  out += static_cast<char>('0' + hours / 10);
  out += static_cast<char>('0' + hours % 10);
  out += ':';
  out += static_cast<char>('0' + minutes / 10);
  out += static_cast<char>('0' + minutes % 10);
  return out;
}

}  // namespace wizard
