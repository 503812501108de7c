#include "wizard/effects.hpp"

#include <algorithm>

#include "process/proc.hpp"
#include "process/process_tree.hpp"
#include "process/tmux.hpp"
#include "store/store.hpp"
#include "store/timestamp.hpp"
#include "store/work_folder.hpp"

namespace wizard {

namespace {

struct Runner {
  const std::string& configDir;
  const AgentSearch& findMissing;

  Outcome operator()(const StoreKey& e) const {
    const store::Written written =
        store::storeKey(configDir, e.provider, e.key, store::currentLocalTime().unixSeconds);
    return KeyStored{written.ok, written.reason};
  }
  Outcome operator()(const SaveState& e) const {
    const store::Written written = e.shown ? store::forgetLaunch(configDir, *e.shown, e.session)
                                           : store::saveState(configDir, e.session);
    return StateSaved{written.ok, written.reason};
  }
  Outcome operator()(const LookForAgents&) const {
    return AgentsFound{findMissing ? findMissing() : std::vector<catalogue::AgentId>{}};
  }
  Outcome operator()(const StopAgent& e) const {
    return AgentStopped{e.session.Agent, stopAgent(e, configDir)};
  }
  Outcome operator()(const SurveyStop& e) const {
    StopSurveyed surveyed;
    if (process::isRecordedAgent(e.session)) {
      for (pid_t pid : process::launchProcesses(e.session))
        surveyed.processes.push_back(process::processName(pid));
    }
    return surveyed;
  }
  Outcome operator()(const SaveDurablePreference& e) const {
    return PreferenceSaved{store::saveDurablePreference(configDir, e.durable).ok};
  }
  Outcome operator()(const JudgeFolder& e) const {
    return FolderJudged{store::currentWorkFolder(e.home)};
  }
};

}  // namespace

// Every process of the launch, while the record still names the agent;
// then the agent's tmux session, when the id can name one. A record that no
// longer names the agent (it ended, or the launch fell back to a shell)
// stops nothing: the user's shell and tmux sessions are theirs.
std::size_t stopAgent(const StopAgent& stop, const std::string& configDir) {
  if (!process::isRecordedAgent(stop.session))
    return 0;
  const std::string& own = stop.session.TmuxSession;
  const bool durable = !own.empty() && process::isPlainAgentId(own);
  const std::string socket = durable ? process::durableSocket(configDir, own) : std::string();
  // A terminal attached to the agent's own session ends with the line
  // that says why, not with tmux's "[exited]".
  if (durable && process::isPlainAgentId(stop.session.Agent))
    process::detachDurableClients(socket, own, process::stoppedLine(stop.session.Agent));
  // A session of the agent's name on the user's own server goes with the
  // launch only when the launch runs in it, and no other launch does:
  // decided before the stop, while its panes still run.
  const std::string named = process::tmuxSessionName(stop.session.Agent);
  const bool endNamed = own.empty() && process::isPlainAgentId(stop.session.Agent) &&
                        process::launchOwnsTmuxSession(stop.session, named);
  const std::size_t ended = process::stopLaunch(stop.session);
  if (durable) {
    // The launch's own session, on the program's server: what is left in
    // it (a window the user opened there) goes with the launch.
    process::endDurableSession(socket, own);
  } else if (endNamed) {
    process::killTmuxSession(named);
  }
  return ended;
}

Outcome carryOut(const Effect& effect, const std::string& configDir,
                 const AgentSearch& findMissing) {
  return std::visit(Runner{configDir, findMissing}, effect);
}

}  // namespace wizard
