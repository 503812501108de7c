#include "launch/launch_plan.hpp"

#include <algorithm>

#include "launch/preconfiguration.hpp"
#include "launch/route_names.hpp"

namespace launch {

namespace {

constexpr std::string_view kDefaultShell = "/usr/bin/zsh";
constexpr std::string_view kPathStatement =
    "export PATH=\"/root/.asdf/shims:/root/.bun/bin:/usr/local/bin:/usr/bin:/bin:$PATH\";";
constexpr std::string_view kManagedWarning =
    "⚠️  WARNING: Tarnwick requires the virtual machine to inject TARNWICK_API_KEY or "
    "TARNWICK_LLM_KEY into the root environment. Please ensure backend provisioning is intact.";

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

void openRouterSet(std::vector<EnvSetting>& out, const std::string& key,
                   const LaunchSettings& settings) {
  out.emplace_back("OPENROUTER_API_KEY", key);
  out.emplace_back("OPENAI_API_KEY", key);
  out.emplace_back("CODEX_API_KEY", key);
  out.emplace_back("OPENAI_BASE_URL", settings.openRouterBaseUrl + "/api/v1");
  out.emplace_back("ANTHROPIC_AUTH_TOKEN", key);
  out.emplace_back("ANTHROPIC_API_KEY", "");
  out.emplace_back("ANTHROPIC_BASE_URL", settings.openRouterBaseUrl + "/api");
}

// The provider's variables (by whether a key is stored for it), then the model.
std::vector<EnvSetting> providerExports(const LaunchInput& in, const tui::Environment& env,
                                        const LaunchSettings& settings) {
  std::vector<EnvSetting> out;
  const std::string& provider = in.session.Provider;
  const auto stored = in.secrets.find(provider);
  if (stored != in.secrets.end()) {
    const std::string& key = stored->second;
    if (provider == "gemini")
      out.emplace_back("GEMINI_API_KEY", key);
    if (provider == "openai")
      out.emplace_back("OPENAI_API_KEY", key);
    if (provider == "anthropic")
      out.emplace_back("ANTHROPIC_API_KEY", key);
    if (provider == "openrouter")
      openRouterSet(out, key, settings);
  } else if (provider == "tarnwick") {
    const std::string managed(env.value("TARNWICK_LLM_KEY"));
    if (!managed.empty())
      openRouterSet(out, managed, settings);
  }
  out.emplace_back("TARNWICK_MODEL", in.session.Model);
  return out;
}

// Claude Code through OpenRouter takes its token from ANTHROPIC_AUTH_TOKEN.
void claudeThroughOpenRouter(const LaunchInput& in, const tui::Environment& env,
                             const LaunchSettings& settings, std::vector<EnvSetting>& out) {
  const std::string& provider = in.session.Provider;
  if (in.session.Agent != "claude" || (provider != "openrouter" && provider != "tarnwick"))
    return;
  std::string token;
  if (provider == "openrouter") {
    const auto stored = in.secrets.find("openrouter");
    if (stored != in.secrets.end())
      token = stored->second;
  } else {
    token = env.value("TARNWICK_LLM_KEY");
  }
  if (token.empty())
    return;
  out.emplace_back("ANTHROPIC_AUTH_TOKEN", token);
  out.emplace_back("ANTHROPIC_API_KEY", "");
  out.emplace_back("ANTHROPIC_BASE_URL", settings.openRouterBaseUrl + "/api");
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
  const std::string& agent = session.Agent;
  const std::string model = agentModelName(agent, session.Provider, session.Model);
  if (agent == "claude")
    return "claude --model " + shellWord(model) + " --permission-mode acceptEdits";
  if (agent == "codex")
    return "codex -m " + shellWord(model);
  if (agent == "opencode")
    return "opencode -m " + shellWord(model);
  return shellWord(agent);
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
    claudeThroughOpenRouter(in, env, settings, plan.exports);
    const bool managedKeyMissing =
        !env.isSetNonEmpty("TARNWICK_API_KEY") && !env.isSetNonEmpty("TARNWICK_LLM_KEY");
    if (in.session.Provider == "tarnwick" && managedKeyMissing)
      command += printLine(kManagedWarning);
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

  plan.program = shell;
  plan.argv = {shell, "-c", command};
  plan.env = applySettings(env.entries(), plan.exports);
  return plan;
}

}  // namespace launch
