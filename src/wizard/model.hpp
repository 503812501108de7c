// The wizard's whole state as one plain record, the session it assembles,
// and the operations around it: the initial model, Init, Update and the
// provider lookup. The screens are drawn in view.hpp.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "store/session.hpp"
#include "tui/environment.hpp"
#include "tui/message.hpp"
#include "tui/text_field.hpp"

namespace wizard {

enum State : std::int64_t {
  stateStatus = 0,
  stateProvider = 1,
  stateCredentials = 2,
  stateModel = 3,
  stateAgent = 4,
  stateLaunch = 5,
};

using store::SessionState;

struct Model {
  State state = stateProvider;
  SessionState session;
  std::int64_t cursor = 0;
  std::vector<catalogue::Provider> providers;
  std::vector<catalogue::AgentInfo> compatible;
  tui::TextField textInput;
  std::string configDir;
  std::map<std::string, std::string> secrets;
  std::string credsValidMsg;
  std::string actionToTake;
};

using UpdateResult = std::pair<Model, tui::Command>;

// The key field with its settings: masked, 156 characters, 40 columns.
tui::TextField newKeyField();

// The starting model: the key field, the configuration directory under
// HOME (created), the catalogue, and the stored session and keys. A live
// recorded session opens the status console.
Model initialModel(const tui::Environment& env);

// Write the model's session to state.json and its keys to secrets.json.
void saveState(const Model& model);
void saveSecrets(const Model& model);

tui::Command Init(const Model& model);
UpdateResult Update(Model model, const tui::Message& message);

// The session's provider, or the first provider when the id is unknown.
const catalogue::Provider& getProviderInfo(const Model& model);

// The current local time as RFC 3339 to the second: 2025-01-02T03:04:05+01:00,
// or with Z when local time is UTC.
std::string nowRfc3339();

}  // namespace wizard
