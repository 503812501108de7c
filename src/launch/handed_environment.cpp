#include "launch/handed_environment.hpp"

#include <algorithm>

#include "catalogue/catalogue.hpp"
#include "launch/adapters.hpp"
#include "launch/endpoints.hpp"
#include "launch/route_names.hpp"
#include "launch/search_path.hpp"
#include "process/process_tree.hpp"

namespace launch {

namespace {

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

std::vector<EnvSetting> handedExports(const LaunchInput& in, const tui::Environment& env,
                                      const LaunchSettings& settings, const std::string& shell) {
  std::vector<EnvSetting> exports = providerExports(in, env, settings);
  if (in.start == Start::Agent)
    agentExports(in, env, settings, exports);
  // Whatever an earlier launch left in the environment, the agent sees only
  // the variables of the chosen provider and agent.
  for (std::string_view name : managedVariables()) {
    const bool set = std::any_of(exports.begin(), exports.end(),
                                 [name](const EnvSetting& e) { return e.first == name; });
    if (!set)
      exports.emplace_back(std::string(name), std::nullopt);
  }
  // The platform's credentials for its own provider reach that provider's
  // launches alone (the program reads them from its own environment).
  for (const catalogue::Provider& p : catalogue::providers()) {
    if (p.ID == in.session.Provider)
      continue;
    for (std::string_view name : p.provisionedBy)
      exports.emplace_back(std::string(name), std::nullopt);
  }
  // The mark of this launch on every process it starts; a plain shell is no
  // launch to stop and carries none, not even an inherited one.
  const std::string mark(process::kLaunchMarkVariable);
  if (in.start == Start::Shell) {
    exports.emplace_back(mark, std::nullopt);
  } else {
    exports.emplace_back(mark, process::launchMark(in.session));
  }
  exports.emplace_back("SHELL", shell);
  // The shell's ~, the agents' files and the agents themselves go by HOME:
  // an unusable one (empty, relative) is replaced by the home resolved.
  if (!in.home.empty() && env.value("HOME") != in.home)
    exports.emplace_back("HOME", in.home);
  if (!env.isSetNonEmpty("PATH"))
    exports.emplace_back("PATH", std::string(kDefaultPath));

  return exports;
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

}  // namespace launch
