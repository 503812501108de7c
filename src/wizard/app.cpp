#include "wizard/app.hpp"

#include <unistd.h>

#include <algorithm>

#include "process/proc.hpp"
#include "process/process_tree.hpp"
#include "process/tmux.hpp"
#include "store/files.hpp"
#include "store/store.hpp"
#include "tui/terminal.hpp"
#include "wizard/view.hpp"

namespace wizard {

std::string WizardApp::terminalQuery() const {
  return askBackground_ ? std::string(tui::kBackgroundQuery) : std::string();
}

tui::Command WizardApp::update(const tui::Message& message) {
  // The terminal's background: the theme for it, built once, the layout
  // unchanged. The next frame repaints what changed.
  if (const auto* background = std::get_if<tui::BackgroundColor>(&message)) {
    const bool light = isLightBackground(background->color);
    if (!theme_.backgroundKnown || light != theme_.lightBackground)
      theme_ = makeTheme(theme_.context, light);
    return tui::Command::None;
  }
  // Reading the local time loads the time zone: only done when Update
  // records the time, not for the first frame or every key.
  const store::LocalTime now =
      readsClock(model_, message) ? store::currentLocalTime() : store::LocalTime{};
  auto [next, reply] = Update(std::move(model_), message, now);
  model_ = std::move(next);
  for (const Effect& effect : reply.effects) {
    Outcome outcome = carryOut(effect, model_.configDir, findMissing_);
    model_ = Update(std::move(model_), outcome);
  }
  return reply.runtime;
}

std::string WizardApp::view() const {
  return View(model_, theme_);
}

Loaded loadStart(const tui::Environment& env) {
  Loaded loaded;
  loaded.home = store::homeDirectory(env.value("HOME"));
  loaded.configDir = store::openConfigDir(loaded.home);
  loaded.workFolder = store::currentWorkFolder(loaded.home);
  for (const catalogue::Provider& p : catalogue::providers()) {
    if (!catalogue::isProvisioned(p, env))
      loaded.unprovisioned.push_back(p.kind);
  }
  SessionState recorded;
  const bool read = store::loadState(loaded.configDir, recorded);
  if (read)
    loaded.recorded = recorded;
  // Every launch listed, and the one state.json records (a record written
  // before there was a list, or by hand), when its agent still runs.
  std::vector<SessionState> launches = store::loadLaunches(loaded.configDir);
  const std::size_t listed = launches.size();
  const auto isRecorded = [&recorded](const SessionState& s) {
    return store::sameLaunch(s, recorded);
  };
  if (read && recorded.IsRunning && std::none_of(launches.begin(), launches.end(), isRecorded))
    launches.push_back(recorded);
  const std::string_view insideTmux = env.value("TMUX");
  // The user's tmux server is asked once for every live agent together, and
  // only when one may have a session of its name there.
  std::optional<std::vector<std::string>> userSessions;
  const auto userHasSession = [&userSessions](const std::string& name) {
    if (!userSessions)
      userSessions = process::tmuxSessionNames();
    return std::find(userSessions->begin(), userSessions->end(), name) != userSessions->end();
  };
  for (std::size_t i = 0; i < launches.size(); ++i) {
    SessionState& launch = launches[i];
    if (!process::isRecordedAgent(launch)) {
      // A listed agent that ended on its own since: said once.
      if (i < listed && process::hasEnded(launch))
        loaded.ended.push_back(launch);
      continue;
    }
    // Started from the agent's own shell, or inside the agent's own tmux
    // server: stopping the agent ends this program's parents or its
    // terminal, so the stop waits until the terminal is given back.
    const bool ancestor =
        process::isAncestor(static_cast<pid_t>(launch.PID), getpid()) ||
        (!launch.TmuxSession.empty() &&
         process::insideServer(insideTmux,
                               process::durableSocket(loaded.configDir, launch.TmuxSession)));
    const bool tmux = launch.TmuxSession.empty() && process::isPlainAgentId(launch.Agent) &&
                      userHasSession(process::tmuxSessionName(launch.Agent));
    loaded.agents.push_back({std::move(launch), ancestor, tmux});
  }
  if (!loaded.ended.empty()) {
    store::forgetLaunches(loaded.configDir, loaded.ended);
    loaded.today = store::formatRfc3339(store::currentLocalTime()).substr(0, 10);
  }
  // An agent launch outlives its terminal with tmux, outside tmux: by
  // default when the session is remote, unless the user chose otherwise.
  if (auto tmux = process::findTmux(env)) {
    loaded.tmux = std::move(*tmux);
    loaded.durability = insideTmux.empty() ? Durability::Available : Durability::InsideTmux;
  } else if (!insideTmux.empty()) {
    loaded.durability = Durability::InsideTmux;
  }
  loaded.takenSessions = process::durableSessionsInUse(loaded.configDir);
  loaded.durable =
      store::loadDurablePreference(loaded.configDir)
          .value_or(env.isSetNonEmpty("SSH_CONNECTION") || env.isSetNonEmpty("SSH_TTY"));
  store::loadSecrets(loaded.configDir, loaded.secrets);
  return loaded;
}

RunResult runWizard(const tui::Environment& env, AgentSearch findMissing) {
  const tui::RenderContext context =
      tui::RenderContext::fromEnvironment(env, isatty(STDOUT_FILENO) == 1);
  // COLORFGBG answers at once; otherwise the terminal is asked (without
  // colours there is nothing to choose).
  const std::optional<bool> announced = lightBackgroundFromEnvironment(env);
  Theme theme = makeTheme(context, announced);
  const bool ask = !announced && context.profile != tui::ColorProfile::NoColor;
  // A fatal signal in the middle of a save leaves no half-written file.
  tui::setEmergencyCleanup(store::removeUnfinishedFile);
  WizardApp app(initialModel(loadStart(env), context.eastAsian), std::move(theme), ask,
                std::move(findMissing));
  auto error = tui::run(app, context.eastAsian);
  const bool light = app.theme().backgroundKnown && app.theme().lightBackground;
  return {std::move(error), app.takeModel(), light};
}

}  // namespace wizard
