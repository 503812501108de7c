// The wizard's whole state as one plain record, the session it assembles,
// and the operations around it: the initial model, Init, Update and the
// provider lookup. Update is pure: the time comes in as data and what must
// happen to files and processes goes out as effects (effects.hpp). The
// screens are drawn in view.hpp.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "process/tmux.hpp"
#include "store/session.hpp"
#include "store/timestamp.hpp"
#include "store/work_folder.hpp"
#include "tui/environment.hpp"
#include "tui/message.hpp"
#include "tui/text_field.hpp"
#include "wizard/effects.hpp"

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

// What main does after the run: nothing, launch the agent, open a shell,
// stop the recorded agent once the terminal is given back, or give the
// terminal to the agent's own tmux session.
enum class Handoff { None, LaunchAgent, OpenShell, StopAgent, Attach };

// The console's options. An agent in a tmux session of its own offers
// Attach first; every agent the three others, in this order.
enum class ConsoleOption { Attach, Stop, DropToShell, SetupAnother };
inline constexpr std::string_view kStopText = "Stop Current Agent";
inline constexpr std::string_view kDropToShellText = "Drop to Shell (Agent stays running in bg)";
inline constexpr std::string_view kSetupAnotherText =
    "Setup Another Agent (Keeps current running in bg)";

// Whether an agent launch can outlive its terminal here: with tmux, in a
// session of its own; inside tmux the pane already outlives the connection.
enum class Durability { Available, NoTmux, InsideTmux };

// A launch of this program whose agent still runs, as the console shows it
// (found at start).
struct RunningAgent {
  SessionState session;
  // This program runs inside the agent's processes (started from its shell).
  bool ancestor = false;
  // The agent's tmux session is on the user's tmux server: only then is it
  // named in a hint.
  bool tmuxSession = false;
  bool operator==(const RunningAgent&) const = default;
  // The agent runs in a tmux session of its own, on the program's server:
  // the console can give the terminal back to it. The name comes from a
  // file and names a socket: only a plain one counts.
  bool durable() const { return process::isPlainAgentId(session.TmuxSession); }
};

struct Model {
  State state = stateProvider;
  SessionState session;
  std::int64_t cursor = 0;
  // The catalogue's rows are constant for the run: the model refers to
  // them rather than copying them into every value.
  std::span<const catalogue::Provider> providers;
  std::vector<std::reference_wrapper<const catalogue::AgentInfo>> compatible;
  tui::TextField textInput;
  std::string home;  // resolved at start: HOME, else /etc/passwd's; empty: none
  std::string configDir;
  std::map<std::string, std::string> secrets;
  std::string credsValidMsg;
  Handoff actionToTake = Handoff::None;
  // The key step opened with a stored key and the field is as it opened:
  // enter takes the stored key as it stands.
  bool replaceOnType = false;
  // The field still holds some of the stored key (moved over or partly
  // deleted, never emptied): text typed or pasted replaces the whole field,
  // so that nothing new is spliced into the hidden old key.
  bool storedKeyInField = false;
  // The key in the field was accepted but could not be stored: enter goes
  // on with it for this launch, without trying again.
  bool keyNotStored = false;
  // The agents of this program's launches that run, oldest first, and the
  // one the console's options act on (its record is `session`). One agent
  // is shown alone; several in a list.
  std::vector<RunningAgent> agents;
  std::int64_t agentCursor = 0;
  // What the last stop did, and a record it could not write, said on the
  // next screen until enter is pressed.
  std::string notice;
  std::string saveProblem;
  // The agents whose command the launch would not find (looked for each
  // time the agent list opens): marked there and named on the confirmation.
  std::vector<catalogue::AgentId> missingAgents;
  // The folder the agent will work in, and whether Claude Code's folder
  // question is answered for it (found at start).
  store::WorkFolder workFolder;
  // The providers whose platform-injected credentials are all unset (found
  // at start): the confirmation warns before the launch does.
  std::vector<catalogue::ProviderId> unprovisioned;
  // The window, as the runtime last said (0: not known, nothing is fitted).
  int windowColumns = 0;
  int windowRows = 0;
  // Whether an agent launch can outlive its terminal, and whether this one
  // will (`t` on the confirmation turns it on or off, and the choice is
  // remembered); tmux's path, and the session a launch would get now.
  Durability durability = Durability::NoTmux;
  bool durable = false;
  std::string tmux;
  std::vector<std::string> takenSessions;
  // Enter on Stop asks first, on the same screen: `y` stops, any other key
  // keeps the agent. The processes the stop would end, by name.
  bool stopAsked = false;
  std::vector<std::string> stopProcesses;
};

// The console's options for the highlighted agent, in the order drawn and
// indexed by `cursor`; an option's text.
std::vector<ConsoleOption> consoleOptions(const Model& model);
std::string consoleOptionText(const Model& model, ConsoleOption option);

// The tmux session a durable launch of the session's agent would get now.
std::string durableSessionFor(const Model& model);

// What a start says once of an agent that ended since the last one:
// "claude (OpenRouter, started 10:02) has ended" (with the date when it
// was not `today`, "YYYY-MM-DD").
std::string endedNotice(const SessionState& session, std::string_view today);

// The most characters the key field takes: real keys run to a few hundred
// (OpenAI's project keys have 164); a text that would pass this is refused
// whole, never cut.
inline constexpr int kKeyCharLimit = 4096;
// The key field's columns, in a window wide enough for them.
inline constexpr int kKeyFieldWidth = 40;

// The agent the console shows and its options act on; nothing when no
// agent runs.
const RunningAgent* highlightedAgent(const Model& model);

// What stopping `agent` ended, as the next screen says it.
std::string stopNotice(std::string_view agent, std::size_t processes);

// Whether the launch would not find this agent's command.
bool isMissing(const Model& model, const catalogue::AgentInfo& agent);

struct UpdateResult {
  Model model;
  Reply reply;
};

// The key field with its settings: masked, kKeyCharLimit characters,
// kKeyFieldWidth columns.
tui::TextField newKeyField(bool eastAsianWidths = false);

// A model as start-up builds it before anything is loaded: the provider
// list, the key field, an empty session.
Model emptyModel(bool eastAsianWidths = false);

// What start-up finds (app.hpp reads it): the home and the configuration
// directory, the working folder, the providers whose platform credentials
// are unset, state.json's record, the launches whose agents run and the
// stored keys.
struct Loaded {
  std::string home;
  std::string configDir;
  store::WorkFolder workFolder;
  std::vector<catalogue::ProviderId> unprovisioned;
  std::optional<SessionState> recorded;  // when state.json could be read
  std::vector<RunningAgent> agents;      // oldest first
  std::map<std::string, std::string> secrets;
  // Listed launches whose agents ended since (said once), and today's date.
  std::vector<SessionState> ended;
  std::string today;
  // Whether agent launches can outlive their terminal, tmux's path (also
  // inside tmux, for Attach), and whether they do unless the user says
  // otherwise (the remembered choice, else: when the session is remote).
  Durability durability = Durability::NoTmux;
  std::string tmux;
  bool durable = false;
  // The tmux sessions the program's servers hold: a new launch gets
  // another name.
  std::vector<std::string> takenSessions;
};

// The starting model for what start-up found: running agents open the
// status console with the one state.json records highlighted (else the
// latest); otherwise the provider list, with the record loaded.
Model initialModel(Loaded loaded, bool eastAsianWidths);

tui::Command Init(const Model& model);

// The next model and reply for one message, at the local time `now`
// (which only a confirmation records).
UpdateResult Update(Model model, const tui::Message& message, store::LocalTime now);

// What an effect came to: a key that could not be stored takes the user
// back to the key step, which says why (the key stays in `secrets` for this
// launch, and enter goes on); a record that could not be written is said on
// the screen in view; a stop says what it ended; a look for the agents'
// commands marks the ones the launch would not find.
Model Update(Model model, const Outcome& outcome);

// Whether Update records the time for this message: only a key on the
// confirmation screen does; for every other message `now` is not read.
bool readsClock(const Model& model, const tui::Message& message);

// The session's provider, or the first provider when the id is unknown.
const catalogue::Provider& getProviderInfo(const Model& model);

}  // namespace wizard
