#include "launch/launch_plan.hpp"

#include <algorithm>

#include "catalogue/catalogue.hpp"
#include "launch/preconfiguration.hpp"
#include "launch/route_names.hpp"

namespace launch {

namespace {

constexpr std::string_view kDefaultShell = "/usr/bin/zsh";
// The inherited PATH follows only when it is not empty: an empty entry, or
// a trailing ":", would put the working directory on the agent's PATH.
constexpr std::string_view kPathStatement =
    "export PATH=\"/root/.asdf/shims:/root/.bun/bin:/usr/local/bin:/usr/bin:/bin${PATH:+:$PATH}\";";
// The PATH handed on when the program's own was unset or empty (a shell
// would otherwise fall back to a built-in one that may hold ".").
constexpr std::string_view kDefaultPath =
    "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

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

// What an agent needs on top when its provider goes through OpenRouter
// (Claude Code takes its token from ANTHROPIC_AUTH_TOKEN), from the stored
// key or the provider's key variable.
void agentExports(const LaunchInput& in, const tui::Environment& env,
                  const LaunchSettings& settings, std::vector<EnvSetting>& out) {
  const catalogue::Provider* p = catalogue::findProvider(in.session.Provider);
  const catalogue::AgentInfo* agent = catalogue::findAgent(in.session.Agent);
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

std::string agentCmdLine(const store::SessionState& session) {
  const catalogue::AgentInfo* agent = catalogue::findAgent(session.Agent);
  if (agent == nullptr || agent->commandLine.empty())
    return shellWord(session.Agent);
  const std::string model = agentModelName(session.Agent, session.Provider, session.Model);
  std::string out;
  for (std::string_view word : agent->commandLine) {
    if (!out.empty())
      out += ' ';
    out += shellWord(word == catalogue::kModelWord ? std::string_view(model) : word);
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

LaunchPlan composeLaunch(const LaunchInput& in, const tui::Environment& env,
                         const LaunchSettings& settings) {
  const std::string tail = keyTail(in.secrets, in.session.Provider, env);
  const std::string_view shellVar = env.value("SHELL");
  const std::string shell(shellVar.empty() ? kDefaultShell : shellVar);
  const std::string prefix =
      std::string(kPathStatement) + claudeSettings() + onboardingBypass(!tail.empty());

  LaunchPlan plan;
  plan.exports = providerExports(in, env, settings);
  std::string command;
  if (in.action == "shell") {
    plan.line = "Dropping into shell...";
    command = prefix + "\"$SHELL\" -i";
  } else {
    plan.line = "Launching agent directly via shell...";
    const std::string cmdLine = agentCmdLine(in.session);
    agentExports(in, env, settings, plan.exports);
    command += provisioningWarning(in.session.Provider, env);
    command += prefix;
    // The fallback runs when the agent fails or cannot be started: the user
    // is left in an interactive shell in the same process.
    command +=
        cmdLine + " || { " + printLine("") + " " +
        printLine("⚠️  Failed to start agent: \"" + cmdLine + "\" (Maybe not installed?)") +
        " " + printLine("Dropping to shell...") + " exec \"$SHELL\"; }";
  }
  if (tail.empty()) {
    plan.exports.emplace_back("TARNWICK_KEY_TAIL", std::nullopt);
  } else {
    plan.exports.emplace_back("TARNWICK_KEY_TAIL", tail);
  }
  plan.exports.emplace_back("SHELL", shell);
  if (!env.isSetNonEmpty("PATH"))
    plan.exports.emplace_back("PATH", std::string(kDefaultPath));

  plan.program = shell;
  plan.argv = {shell, "-c", command};
  plan.env = applySettings(env.entries(), plan.exports);
  return plan;
}

}  // namespace launch
