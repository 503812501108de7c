// What Update asks the world to do, as values: store a key, stop the
// recorded agent, rewrite the state file, look for the agents' commands.
// Update only returns them; the app carries them out, in order, right after
// Update returns and before the next message, and hands what each came to
// back to Update as a message of its own (an Outcome).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "store/session.hpp"
#include "store/work_folder.hpp"
#include "tui/message.hpp"

namespace wizard {

// Store one provider's key in secrets.json, keeping every other key there.
struct StoreKey {
  std::string provider;
  std::string key;
  bool operator==(const StoreKey&) const = default;
};

// Stop every process of the recorded launch and end its tmux session, when
// the record still names the agent; otherwise nothing.
struct StopAgent {
  store::SessionState session;
  bool operator==(const StopAgent&) const = default;
};

// Write the session to state.json; with `shown` (the launch the console
// showed, now over), the launch is no longer listed, and state.json is
// written only while it still records that launch: a newer one, recorded
// by another instance meanwhile, is never overwritten.
struct SaveState {
  explicit SaveState(store::SessionState record,
                     std::optional<store::SessionState> showed = std::nullopt)
      : session(std::move(record)), shown(std::move(showed)) {}
  store::SessionState session;
  std::optional<store::SessionState> shown;
  bool operator==(const SaveState&) const = default;
};

// Look again for the agents' commands: one may have been installed since
// the start. The app hands what it finds to the model (agentsLookedUp).
struct LookForAgents {
  bool operator==(const LookForAgents&) const = default;
};

// Find the processes a stop of this launch would end, for the question
// that comes before it.
struct SurveyStop {
  store::SessionState session;
  bool operator==(const SurveyStop&) const = default;
};

// Remember whether agent launches outlive their terminal.
struct SaveDurablePreference {
  bool durable = false;
  bool operator==(const SaveDurablePreference&) const = default;
};

// Look at the working folder again, as the confirmation shows it: it may
// have changed since the start (a mode, an owner), and only what is true
// when the launch is confirmed may trust it.
struct JudgeFolder {
  std::string home;
  bool operator==(const JudgeFolder&) const = default;
};

using Effect = std::variant<StoreKey, StopAgent, SaveState, LookForAgents, SurveyStop,
                            SaveDurablePreference, JudgeFolder>;

// What carrying out an effect came to, one message for each effect.
struct KeyStored {
  bool ok = true;
  std::string reason;  // why not, when the key could not be stored
  bool operator==(const KeyStored&) const = default;
};
struct StateSaved {
  bool ok = true;
  std::string reason;
  bool operator==(const StateSaved&) const = default;
};
struct AgentStopped {
  std::string agent;
  std::size_t processes = 0;  // none: the agent had ended already
  bool operator==(const AgentStopped&) const = default;
};
struct AgentsFound {
  std::vector<catalogue::AgentId> missing;  // the agents the launch would not find
  bool operator==(const AgentsFound&) const = default;
};
struct StopSurveyed {
  std::vector<std::string> processes;  // by name, in the order found
  bool operator==(const StopSurveyed&) const = default;
};
struct PreferenceSaved {
  bool ok = true;
  bool operator==(const PreferenceSaved&) const = default;
};
struct FolderJudged {
  store::WorkFolder folder;
  bool operator==(const FolderJudged&) const = default;
};
using Outcome = std::variant<KeyStored, StateSaved, AgentStopped, AgentsFound, StopSurveyed,
                             PreferenceSaved, FolderJudged>;

// Looks for the agents' commands as the launch would: the missing ones.
using AgentSearch = std::function<std::vector<catalogue::AgentId>()>;

// Update's answer to the runtime: at most one of its commands (quit, clear
// the screen), and the effects to carry out first.
struct Reply {
  tui::Command runtime = tui::Command::None;
  std::vector<Effect> effects;

  Reply() = default;
  Reply(tui::Command command) : runtime(command) {}  // NOLINT: a plain command converts
  Reply(tui::Command command, std::vector<Effect> effects)
      : runtime(command), effects(std::move(effects)) {}

  bool operator==(const Reply&) const = default;
};

// Carries out a stop: how many processes of the launch it ended (none when
// the record no longer names a running agent). A launch in a tmux session
// of its own loses that session too (its server is under `configDir`).
std::size_t stopAgent(const StopAgent& stop, const std::string& configDir);

// Carries out one effect: against the files under `configDir`, the
// processes of a launch, or with `findMissing` (none: nothing is missing).
Outcome carryOut(const Effect& effect, const std::string& configDir,
                 const AgentSearch& findMissing = {});

}  // namespace wizard
