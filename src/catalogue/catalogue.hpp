// The fixed catalogue: the providers the wizard offers, in display order,
// with their models and agents; the agents by id; and the one rule that
// decides whether an agent can drive a model. Compiled in, never changed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

struct Provider {
  std::string ID;
  std::string Name;
  std::string Description;
  bool NeedsKey = false;
  std::vector<std::string> Agents;  // agent ids, in the order offered; never "shell"
  std::vector<std::string> Models;  // model names, in display order
};

struct AgentInfo {
  std::string ID;
  std::string Name;
  std::string Description;
};

// The five providers, in display order.
const std::vector<Provider>& providers();

// The agent with this id (compared exactly), or nullptr.
const AgentInfo* findAgent(std::string_view id);

// Whether the wizard offers `agentID` once `modelName` was chosen.
bool isAgentCompatibleWithModel(std::string_view agentID, std::string_view modelName);

}  // namespace catalogue
