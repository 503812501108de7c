#include "wizard/effects.hpp"

#include "store/process_tree.hpp"
#include "store/store.hpp"
#include "store/tmux.hpp"

namespace wizard {

namespace {

struct Runner {
  const std::string& configDir;

  void operator()(const SaveSecrets& e) const { store::saveSecrets(configDir, e.secrets); }
  void operator()(const SaveState& e) const { store::saveState(configDir, e.session); }
  // The recorded process and everything it started (the shell runs the
  // agent as its child), then the agent's tmux session.
  void operator()(const StopAgent& e) const {
    if (store::isPidRunning(e.session.PID, e.session.StartedAt))
      store::stopProcessTree(static_cast<pid_t>(e.session.PID));
    store::killTmuxSession("tarnwick-" + e.session.Agent);
  }
};

}  // namespace

void carryOut(const Effect& effect, const std::string& configDir) {
  std::visit(Runner{configDir}, effect);
}

}  // namespace wizard
