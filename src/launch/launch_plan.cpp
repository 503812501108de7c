#include "launch/launch_plan.hpp"

#include <algorithm>
#include <iterator>

#include "catalogue/catalogue.hpp"
#include "launch/preconfiguration.hpp"
#include "launch/route_names.hpp"
#include "store/json_encode.hpp"
#include "store/process_tree.hpp"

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

// Characters that a shell word may hold without quoting.
bool isPlainWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '/' || c == ':' || c == '@' || c == '+' || c == ',' ||
         c == '=';
}

// A catalogue word as it stands; anything else is quoted, so that no text
// can turn into shell syntax.
std::string shellWord(std::string_view text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), isPlainWordChar);
  return plain ? std::string(text) : shellQuote(text);
}

std::string printLine(std::string_view text) {
  return "printf '%s\\n' " + shellQuote(text) + ";";
}

// The settings of `variables` with the provider's key `key`.
void handOver(std::vector<EnvSetting>& out, const std::vector<catalogue::HandedVariable>& variables,
              const std::string& key, const LaunchSettings& settings) {
  using Value = catalogue::HandedVariable::Value;
  for (const catalogue::HandedVariable& v : variables) {
    std::string value;
    switch (v.value) {
      case Value::Key:
        value = key;
        break;
      case Value::Empty:
        break;
      case Value::OpenRouterApi:
        value = settings.openRouterBaseUrl + "/api";
        break;
      case Value::OpenRouterApiV1:
        value = settings.openRouterBaseUrl + "/api/v1";
        break;
    }
    out.emplace_back(std::string(v.name), std::move(value));
  }
}

// The provider's variables, then the model. A stored key feeds them; a
// provider whose key comes from the environment takes it from there, and
// only while no key is stored for it.
std::vector<EnvSetting> providerExports(const LaunchInput& in, const tui::Environment& env,
                                        const LaunchSettings& settings) {
  std::vector<EnvSetting> out;
  if (const catalogue::Provider* p = catalogue::findProvider(in.session.Provider)) {
    const auto stored = in.secrets.find(p->ID);
    if (stored != in.secrets.end()) {
      if (p->keyVariable.empty())
        handOver(out, p->variables, stored->second, settings);
    } else if (!p->keyVariable.empty()) {
      const std::string key(env.value(p->keyVariable));
      if (!key.empty())
        handOver(out, p->variables, key, settings);
    }
  }
  out.emplace_back("TARNWICK_MODEL", in.session.Model);
  return out;
}

// OpenCode's inline configuration: the chosen provider as the only enabled
// one, the chosen model declared under it as active (so OpenCode's registry
// cannot refuse it and it never falls back to another model: the registry
// drops the models it marks deprecated, such as OpenAI's o3-mini, even when
// the configuration names them), OpenRouter's base URL from the build
// setting, and the key's variable where OpenCode's provider reads another
// one by itself.
std::string openCodeConfig(const catalogue::Provider& p, std::string_view route,
                           const LaunchSettings& settings) {
  const std::size_t slash = route.find('/');
  if (slash == std::string_view::npos)
    return {};
  const std::string provider(route.substr(0, slash));
  const std::string model(route.substr(slash + 1));
  std::string options;
  if (p.throughOpenRouter)
    options = "\"baseURL\":" + store::jsonString(settings.openRouterBaseUrl + "/api/v1");
  if (!p.openCodeKeyVariable.empty())
    options = "\"apiKey\":" + store::jsonString("{env:" + std::string(p.openCodeKeyVariable) + "}");
  const std::string id = store::jsonString(provider);
  const std::string chosen = store::jsonString(std::string(route));
  return "{\"enabled_providers\":[" + id + "],\"provider\":{" + id + ":{\"options\":{" + options +
         "},\"models\":{" + store::jsonString(model) +
         ":{\"status\":\"active\"}}}},\"model\":" + chosen + ",\"small_model\":" + chosen + "}";
}

// What the agent needs on top of its provider's variables: OpenCode its
// inline configuration; an agent whose provider goes through OpenRouter its
// routed variables (Claude Code takes its token from ANTHROPIC_AUTH_TOKEN),
// from the stored key or the provider's key variable.
void agentExports(const LaunchInput& in, const tui::Environment& env,
                  const LaunchSettings& settings, std::vector<EnvSetting>& out) {
  const catalogue::Provider* p = catalogue::findProvider(in.session.Provider);
  const catalogue::AgentInfo* agent = catalogue::findAgent(in.session.Agent);
  if (p != nullptr && agent != nullptr && !agent->inlineConfigVariable.empty()) {
    const std::string route =
        agentModelName(in.session.Agent, in.session.Provider, in.session.Model);
    const std::string config = openCodeConfig(*p, route, settings);
    if (!config.empty())
      out.emplace_back(std::string(agent->inlineConfigVariable), config);
  }
  if (p == nullptr || agent == nullptr || !p->throughOpenRouter || agent->routedVariables.empty())
    return;
  std::string token;
  if (p->keyVariable.empty()) {
    if (const auto stored = in.secrets.find(p->ID); stored != in.secrets.end())
      token = stored->second;
  } else {
    token = env.value(p->keyVariable);
  }
  if (!token.empty())
    handOver(out, agent->routedVariables, token, settings);
}

// The platform's warning when a provider it provisions lacks every one of
// its variables.
std::string provisioningWarning(std::string_view providerID, const tui::Environment& env) {
  const catalogue::Provider* p = catalogue::findProvider(providerID);
  if (p == nullptr || p->provisionedBy.empty())
    return {};
  const bool provisioned =
      std::any_of(p->provisionedBy.begin(), p->provisionedBy.end(),
                  [&env](std::string_view name) { return env.isSetNonEmpty(name); });
  return provisioned ? std::string() : printLine(p->provisioningWarning);
}

}  // namespace

std::string shellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string agentCmdLine(const store::SessionState& session, const LaunchSettings& settings) {
  const catalogue::AgentInfo* agent = catalogue::findAgent(session.Agent);
  if (agent == nullptr || agent->commandLine.empty())
    return shellWord(session.Agent);
  const std::string model = agentModelName(session.Agent, session.Provider, session.Model);
  std::vector<std::string> words;
  for (std::string_view word : agent->commandLine)
    words.emplace_back(word == catalogue::kModelWord ? std::string_view(model) : word);
  const catalogue::Provider* provider = catalogue::findProvider(session.Provider);
  if (agent->providerOnCommandLine && provider != nullptr && provider->codex) {
    // Codex's own configuration overrides: the provider it talks to, and
    // where; the key stays in the variable it names.
    const catalogue::CodexProvider& codex = *provider->codex;
    const std::string url = codex.fixedBaseUrl.empty() ? settings.openRouterBaseUrl + "/api/v1"
                                                       : std::string(codex.fixedBaseUrl);
    words.push_back("-c");
    words.push_back("model_provider=" + std::string(codex.id));
    words.push_back("-c");
    words.push_back(
        "model_providers." + std::string(codex.id) + "={name=" + store::jsonString(codex.name) +
        ",base_url=" + store::jsonString(url) + ",env_key=" + store::jsonString(codex.keyVariable) +
        ",wire_api=\"responses\"}");
  }
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty())
      out += ' ';
    out += shellWord(word);
  }
  return out;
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
  const std::string tail = keyTail(in.secrets, in.session.Provider, env);
  const std::string_view shellVar = env.value("SHELL");
  const std::string shell(shellVar.empty() ? kDefaultShell : shellVar);
  const std::string prefix =
      pathStatement(settings.pathPrefix) + claudeSettings() + onboardingBypass(!tail.empty());
  const std::string mark(store::kLaunchMarkVariable);

  LaunchPlan plan;
  plan.exports = providerExports(in, env, settings);
  std::string command;
  if (in.action == "shell") {
    plan.line = "Dropping into shell...";
    command = prefix + "\"$SHELL\" -i";
  } else {
    plan.line = "Launching agent directly via shell...";
    const std::string cmdLine = agentCmdLine(in.session, settings);
    agentExports(in, env, settings, plan.exports);
    command += provisioningWarning(in.session.Provider, env);
    command += prefix;
    // The fallback runs when the agent fails or cannot be started: the user
    // is left in an interactive shell in the same process. That shell is
    // not the agent: it gets no launch mark, so the record no longer counts
    // as a running agent and a stop never signals it. An agent the shell
    // could not find (status 127) is named with what installs it.
    std::string install;
    if (const catalogue::AgentInfo* agent = catalogue::findAgent(in.session.Agent);
        agent != nullptr && !agent->installCommand.empty()) {
      install = " [ \"$tarnwick_status\" -ne 127 ] || " +
                printLine("Install it with: " + std::string(agent->installCommand));
    }
    command +=
        cmdLine + " || { tarnwick_status=$?; " + printLine("") + " " +
        printLine("⚠️  Failed to start agent: \"" + cmdLine + "\" (Maybe not installed?)") +
        install + " " + printLine("Dropping to shell...") + " unset " + mark +
        "; exec \"$SHELL\"; }";
  }
  // Whatever an earlier launch left in the environment, the agent sees only
  // the variables of the chosen provider and agent.
  for (std::string_view name : catalogue::managedVariables()) {
    const bool set = std::any_of(plan.exports.begin(), plan.exports.end(),
                                 [name](const EnvSetting& e) { return e.first == name; });
    if (!set)
      plan.exports.emplace_back(std::string(name), std::nullopt);
  }
  // The mark of this launch on every process it starts; a plain shell is no
  // launch to stop and carries none, not even an inherited one.
  if (in.action == "shell") {
    plan.exports.emplace_back(mark, std::nullopt);
  } else {
    plan.exports.emplace_back(mark, store::launchMark(in.session));
  }
  if (tail.empty()) {
    plan.exports.emplace_back("TARNWICK_KEY_TAIL", std::nullopt);
  } else {
    plan.exports.emplace_back("TARNWICK_KEY_TAIL", tail);
  }
  plan.exports.emplace_back("SHELL", shell);
  if (!env.isSetNonEmpty("PATH"))
    plan.exports.emplace_back("PATH", std::string(kDefaultPath));

  plan.program = commandShell(shell);
  plan.argv = {plan.program, "-c", command};
  plan.env = applySettings(env.entries(), plan.exports);
  return plan;
}

}  // namespace launch
