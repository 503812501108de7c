#include "launch/launch_plan.hpp"

#include <algorithm>
#include <iterator>

#include "catalogue/catalogue.hpp"
#include "launch/adapters.hpp"
#include "launch/endpoints.hpp"
#include "launch/route_names.hpp"
#include "launch/shell_words.hpp"
#include "process/process_tree.hpp"

namespace launch {

namespace {

constexpr std::string_view kDefaultShell = "/usr/bin/zsh";
// What runs the command text when the user's shell is no POSIX shell.
constexpr std::string_view kPosixShell = "/bin/sh";
// The PATH handed on when the program's own was unset or empty (a shell
// would otherwise fall back to a built-in one that may hold ".").
constexpr std::string_view kDefaultPath =
    "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
// The shells that run POSIX command text, by the name of their program.
constexpr std::string_view kPosixShells[] = {"sh",   "bash", "zsh",   "dash", "ksh",  "ksh93",
                                             "mksh", "lksh", "pdksh", "ash",  "yash", "posh"};

// The PATH statement: the prefix in front of the PATH the shell received,
// which follows only when it is not empty (an empty entry, or a trailing
// ":", would put the working directory on the agent's PATH). The prefix is
// a build setting, written between double quotes with what is special
// there escaped.
std::string pathStatement(std::string_view prefix) {
  std::string quoted;
  for (char c : prefix) {
    if (c == '"' || c == '\\' || c == '$' || c == '`')
      quoted += '\\';
    quoted += c;
  }
  if (quoted.empty())
    return "export PATH=\"$PATH\";";
  return "export PATH=\"" + quoted + "${PATH:+:$PATH}\";";
}

std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string_view::npos)
      end = path.size();
    if (end > start)
      out.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The provider's variables from its key, then the model.
std::vector<EnvSetting> providerExports(const LaunchInput& in, const tui::Environment& env,
                                        const LaunchSettings& settings) {
  std::vector<EnvSetting> out;
  if (const catalogue::Provider* p = catalogue::findProvider(in.session.Provider)) {
    if (const std::optional<std::string> key = providerKey(*p, in.secrets, env)) {
      handOver(out, p->variables,
               templateValues(*p, *key, in.session.Model, std::nullopt, settings));
    }
  }
  out.emplace_back("TARNWICK_MODEL", in.session.Model);
  return out;
}

// What the agent gets on top of its provider's variables: its adapter's
// settings, then its row's variables when the provider has a key and
// serves the endpoint kind the agent speaks.
void agentExports(const LaunchInput& in, const tui::Environment& env,
                  const LaunchSettings& settings, std::vector<EnvSetting>& out) {
  const catalogue::Provider* p = catalogue::findProvider(in.session.Provider);
  const catalogue::AgentInfo* agent = catalogue::findAgent(in.session.Agent);
  if (p == nullptr || agent == nullptr)
    return;
  const AgentLaunch launch{*p, *agent,
                           agentModelName(in.session.Agent, in.session.Provider, in.session.Model),
                           providerKey(*p, in.secrets, env), settings};
  if (const AgentAdapter& adapter = adapterFor(agent->adapter); adapter.exports)
    adapter.exports(launch, out);
  if (!launch.key || launch.key->empty() || agent->variables.empty())
    return;
  if (agent->endpoint && catalogue::findEndpoint(*p, *agent->endpoint) == nullptr)
    return;
  handOver(out, agent->variables,
           templateValues(*p, *launch.key, launch.route, agent->endpoint, settings));
}

// The platform's warning when a provider it provisions lacks every one of
// its variables.
std::string provisioningWarning(std::string_view providerID, const tui::Environment& env) {
  const catalogue::Provider* p = catalogue::findProvider(providerID);
  if (p == nullptr || catalogue::isProvisioned(*p, env))
    return {};
  return printLine(p->provisioningWarning);
}

}  // namespace

std::vector<std::string_view> managedVariables() {
  std::vector<std::string_view> names;
  auto add = [&names](std::string_view name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  };
  for (const catalogue::Provider& p : catalogue::providers()) {
    for (const catalogue::HandedVariable& v : p.variables)
      add(v.name);
  }
  for (const catalogue::AgentInfo& a : catalogue::agents()) {
    for (const catalogue::HandedVariable& v : a.variables)
      add(v.name);
    for (std::string_view name : adapterFor(a.adapter).variables)
      add(name);
  }
  return names;
}

std::string agentCmdLine(const store::SessionState& session, const LaunchSettings& settings) {
  const catalogue::AgentInfo* agent = catalogue::findAgent(session.Agent);
  if (agent == nullptr || agent->commandLine.empty())
    return shellWord(session.Agent);
  const std::string model = agentModelName(session.Agent, session.Provider, session.Model);
  std::vector<std::string> words;
  for (std::string_view word : agent->commandLine)
    words.emplace_back(word == catalogue::kModelWord ? std::string_view(model) : word);
  const AgentAdapter& adapter = adapterFor(agent->adapter);
  if (const catalogue::Provider* provider = catalogue::findProvider(session.Provider);
      provider != nullptr && adapter.arguments) {
    for (std::string& word : adapter.arguments({*provider, *agent, model, {}, settings}))
      words.push_back(std::move(word));
  }
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty())
      out += ' ';
    out += shellWord(word);
  }
  return out;
}

namespace {

// The agent runs as a job of a shell with job control, so that an agent
// that suspends itself (its own ctrl+z) gives the terminal back instead of
// freezing it: the user gets an interactive shell, and leaving it resumes
// the agent. The launch's own shell cannot do this: a non-interactive zsh
// ignores `set -m`, so /bin/sh does it, which also hands the terminal back
// to the launch's shell when it ends. Its status is the agent's.
constexpr std::string_view kSuspendableRun =
    "line=$TARNWICK_AGENT_LINE; unset TARNWICK_AGENT_LINE; set -m 2>/dev/null; "
    "eval \"$line\"; s=$?; "
    "while jobs %1 >/dev/null 2>&1; do "
    "printf '\\n%s\\n' 'The agent is suspended: leave this shell (exit) to resume it.'; "
    "\"$SHELL\"; fg %1 >/dev/null; s=$?; done; exit $s";

}  // namespace

std::string agentCommand(std::string_view cmdLine, std::string_view installCommand) {
  // The fallback runs when the agent fails or cannot be started: the user
  // is left in an interactive shell in the same process. That shell is not
  // the agent: it gets no launch mark, so the record no longer counts as a
  // running agent and a stop never signals it. Only a command the shell
  // could not find or run (127, 126) may be missing, and is named with what
  // installs it when that is known; any other status is the agent's own end
  // (a question declined, a crash, ctrl+c) and is said as that.
  const std::string quoted = "\"" + std::string(cmdLine) + "\"";
  std::string notFound =
      printLine("⚠️  Failed to start agent: " + quoted + " (Maybe not installed?)");
  if (!installCommand.empty())
    notFound += " " + printLine("Install it with: " + std::string(installCommand));
  return "TARNWICK_AGENT_LINE=" + shellQuote(cmdLine) + " /bin/sh -c " +
         shellQuote(kSuspendableRun) + " || { tarnwick_status=$?; " + printLine("") +
         " case $tarnwick_status in 126|127) " + notFound + " ;; *) " +
         printLineAround("⚠️  Agent exited with status ", "tarnwick_status", ": " + quoted) +
         " ;; esac; " + printLine("Dropping to shell...") + " unset " +
         std::string(process::kLaunchMarkVariable) + "; exec \"$SHELL\"; }";
}

std::string defaultShell(const std::function<bool(const std::string&)>& canRun,
                         std::string_view loginShell) {
  if (canRun(std::string(kDefaultShell)))
    return std::string(kDefaultShell);
  if (!loginShell.empty() && loginShell.front() == '/' && canRun(std::string(loginShell)))
    return std::string(loginShell);
  return std::string(kPosixShell);
}

std::vector<std::string> applySettings(std::vector<std::string> env,
                                       const std::vector<EnvSetting>& settings) {
  for (const auto& [name, value] : settings) {
    const std::string prefix = name + "=";
    std::erase_if(env, [&prefix](const std::string& entry) {
      return entry.compare(0, prefix.size(), prefix) == 0;
    });
    if (value)
      env.push_back(prefix + *value);
  }
  return env;
}

std::string commandShell(std::string_view userShell) {
  const std::size_t slash = userShell.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? userShell : userShell.substr(slash + 1);
  const bool posix =
      std::find(std::begin(kPosixShells), std::end(kPosixShells), name) != std::end(kPosixShells);
  return std::string(posix ? userShell : kPosixShell);
}

std::vector<std::string> launchSearchPath(const tui::Environment& env,
                                          const LaunchSettings& settings) {
  std::vector<std::string> dirs = splitPath(settings.pathPrefix);
  const std::string_view inherited = env.value("PATH");
  for (std::string& dir : splitPath(inherited.empty() ? kDefaultPath : inherited))
    dirs.push_back(std::move(dir));
  return dirs;
}

LaunchPlan composeLaunch(const LaunchInput& in, const tui::Environment& env,
                         const LaunchSettings& settings) {
  const std::string_view shellVar = env.value("SHELL");
  const std::string fallback =
      settings.defaultShell.empty() ? std::string(kDefaultShell) : settings.defaultShell;
  const std::string shell(shellVar.empty() ? std::string_view(fallback) : shellVar);
  // Every agent's files are prepared, whatever is started: the user may
  // start any agent from the shell later.
  // In another user's home (root run with their HOME) nothing is created or
  // replaced: the preparation is left out and said in one line, and what
  // it would have read from the environment is removed all the same.
  std::string prefix = pathStatement(settings.pathPrefix);
  if (in.anothersHome) {
    prefix += printLine("tarnwick: " + in.home +
                        " belongs to another user; no agent files are written there");
  }
  std::vector<EnvSetting> preparationExports;
  for (const catalogue::AgentInfo& agent : catalogue::agents()) {
    if (const AgentAdapter& adapter = adapterFor(agent.adapter); adapter.prepare) {
      Preparation preparation = adapter.prepare(in, env);
      if (!in.anothersHome)
        prefix += preparation.command;
      for (EnvSetting& setting : preparation.exports) {
        if (in.anothersHome)
          setting.second.reset();
        preparationExports.push_back(std::move(setting));
      }
    }
  }
  const std::string mark(process::kLaunchMarkVariable);

  LaunchPlan plan;
  plan.exports = providerExports(in, env, settings);
  std::string command;
  if (in.start == Start::Shell) {
    plan.line = "Dropping into shell...";
    command = prefix + "\"$SHELL\" -i";
  } else {
    plan.line = "Launching agent directly via shell...";
    const std::string cmdLine = agentCmdLine(in.session, settings);
    agentExports(in, env, settings, plan.exports);
    command += provisioningWarning(in.session.Provider, env);
    command += prefix;
    const catalogue::AgentInfo* agent = catalogue::findAgent(in.session.Agent);
    command += agentCommand(cmdLine, agent != nullptr ? agent->installCommand : "");
  }
  // Whatever an earlier launch left in the environment, the agent sees only
  // the variables of the chosen provider and agent.
  for (std::string_view name : managedVariables()) {
    const bool set = std::any_of(plan.exports.begin(), plan.exports.end(),
                                 [name](const EnvSetting& e) { return e.first == name; });
    if (!set)
      plan.exports.emplace_back(std::string(name), std::nullopt);
  }
  // The platform's credentials for its own provider reach that provider's
  // launches alone (the program reads them from its own environment).
  for (const catalogue::Provider& p : catalogue::providers()) {
    if (p.ID == in.session.Provider)
      continue;
    for (std::string_view name : p.provisionedBy)
      plan.exports.emplace_back(std::string(name), std::nullopt);
  }
  // The mark of this launch on every process it starts; a plain shell is no
  // launch to stop and carries none, not even an inherited one.
  if (in.start == Start::Shell) {
    plan.exports.emplace_back(mark, std::nullopt);
  } else {
    plan.exports.emplace_back(mark, process::launchMark(in.session));
  }
  for (EnvSetting& setting : preparationExports)
    plan.exports.push_back(std::move(setting));
  plan.exports.emplace_back("SHELL", shell);
  // The shell's ~, the agents' files and the agents themselves go by HOME:
  // an unusable one (empty, relative) is replaced by the home resolved.
  if (!in.home.empty() && env.value("HOME") != in.home)
    plan.exports.emplace_back("HOME", in.home);
  if (!env.isSetNonEmpty("PATH"))
    plan.exports.emplace_back("PATH", std::string(kDefaultPath));

  plan.program = commandShell(shell);
  plan.argv = {plan.program, "-c", command};
  plan.env = applySettings(env.entries(), plan.exports);
  return plan;
}

}  // namespace launch
