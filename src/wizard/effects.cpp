#include "wizard/effects.hpp"

#include <algorithm>

#include "store/process_tree.hpp"
#include "store/store.hpp"
#include "store/timestamp.hpp"
#include "store/tmux.hpp"

namespace wizard {

namespace {

std::optional<std::string> failure(const store::Written& written) {
  return written ? std::nullopt : std::optional(written.reason);
}

struct Runner {
  const std::string& configDir;

  std::optional<std::string> operator()(const StoreKey& e) const {
    return failure(
        store::storeKey(configDir, e.provider, e.key, store::currentLocalTime().unixSeconds));
  }
  std::optional<std::string> operator()(const SaveState& e) const {
    if (e.shown)
      return failure(store::forgetLaunch(configDir, *e.shown, e.session));
    return failure(store::saveState(configDir, e.session));
  }
  // The app looks for the agents itself: the search is the launch's.
  std::optional<std::string> operator()(const LookForAgents&) const { return std::nullopt; }
  std::optional<std::string> operator()(const StopAgent& e) const {
    stopAgent(e);
    return std::nullopt;
  }
};

}  // namespace

bool isPlainAgentId(std::string_view agent) {
  return !agent.empty() && std::all_of(agent.begin(), agent.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

std::string tmuxSessionName(std::string_view agent) {
  return "tarnwick-" + std::string(agent);
}

// Every process of the launch, while the record still names the agent;
// then the agent's tmux session, when the id can name one. A record that no
// longer names the agent (it ended, or the launch fell back to a shell)
// stops nothing: the user's shell and tmux sessions are theirs.
std::size_t stopAgent(const StopAgent& stop) {
  if (!store::isRecordedAgent(stop.session))
    return 0;
  const std::size_t ended = store::stopLaunch(stop.session);
  if (isPlainAgentId(stop.session.Agent))
    store::killTmuxSession(tmuxSessionName(stop.session.Agent));
  return ended;
}

std::optional<std::string> carryOut(const Effect& effect, const std::string& configDir) {
  return std::visit(Runner{configDir}, effect);
}

}  // namespace wizard
