// What is particular to an agent at launch, one adapter per agent that
// needs code of its own (the rest are catalogue rows only): words after its
// command line, settings besides its row's variables, and the edits of its
// files before any launch. The launch composes rows and
// adapters and knows no agent by name.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "launch/endpoints.hpp"
#include "launch/launch_plan.hpp"
#include "tui/environment.hpp"

namespace launch {

// The chosen provider and agent, with what the launch resolved for them.
struct AgentLaunch {
  const catalogue::Provider& provider;
  const catalogue::AgentInfo& agent;
  std::string route;               // the model argument the agent gets
  std::optional<std::string> key;  // the provider's key, when there is one
  const LaunchSettings& settings;
  // The launch's folder when the folder rule lets the launch answer an
  // agent's question whether to trust it; empty: the agent asks itself.
  std::string_view trustedFolder{};
};

struct AgentAdapter {
  // Words after the row's command line; no key, no value from the
  // environment (they travel in the environment only).
  std::vector<std::string> (*arguments)(const AgentLaunch&) = nullptr;
  // Settings for the agent besides its row's variables.
  void (*exports)(const AgentLaunch&, std::vector<EnvSetting>&) = nullptr;
  // The variables `exports` may set: a launch removes those it does not.
  std::vector<std::string_view> variables{};
  // Prepared by every launch, whatever it starts, before it: the user may
  // start any agent from the shell later.
  std::vector<FileEdit> (*files)(const LaunchInput&, const tui::Environment&) = nullptr;
};

// The adapter a row names; an empty one for Adapter::None.
const AgentAdapter& adapterFor(catalogue::Adapter adapter);

// Each agent's adapter, in its own file.
const AgentAdapter& openCodeAdapter();
const AgentAdapter& claudeCodeAdapter();
const AgentAdapter& codexAdapter();

}  // namespace launch
