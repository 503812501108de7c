// The fixed catalogue, the one table of what differs between providers and
// between agents: display texts, models, the agents a provider feeds, the
// form of its keys, the variables it hands to agents, and each agent's
// command line. Compiled in, never changed. Ids are typed inside the
// program; the text ids are what the files and the screens carry.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

enum class ProviderId { OpenRouter, Anthropic, Gemini, OpenAI, Tarnwick };
enum class AgentId { OpenCode, Claude, Codex, Shell };

// The form a provider's API keys have: a byte prefix the trimmed key must
// begin with, prefixes it must not begin with (other vendors' keys that
// share the first bytes), and the message that refuses it.
struct KeyForm {
  std::string_view prefix{};
  std::vector<std::string_view> refusedPrefixes{};
  std::string message{};
};

// A variable handed to the agents, and what its value is.
struct HandedVariable {
  enum class Value {
    Key,             // the provider's key
    Empty,           // present, empty
    OpenRouterApi,   // the OpenRouter base URL with /api
    OpenRouterApiV1  // the OpenRouter base URL with /api/v1
  };
  std::string_view name;
  Value value;
};

struct CodexProvider {
  std::string_view id{};    // its name in Codex's model_providers table
  std::string_view name{};  // shown by Codex
  HandedVariable::Value baseUrl = HandedVariable::Value::OpenRouterApiV1;
  std::string_view fixedBaseUrl{};  // used instead when not empty
  std::string_view keyVariable{};   // the variable Codex reads the key from
};

struct Provider {
  ProviderId id{};
  std::string ID{};
  std::string Name{};
  std::string Description{};
  bool NeedsKey = false;
  std::vector<AgentId> Agents{};      // in the order offered; never the shell
  std::vector<std::string> Models{};  // model names, in display order

  std::optional<KeyForm> keyForm{};  // none: any key that is not empty
  // The variables set from the provider's key. The key is the stored one,
  // or, for a provider with `keyVariable`, that variable's value.
  std::vector<HandedVariable> variables{};
  std::string_view keyVariable{};
  // A provider whose credentials the platform injects: the variables, any
  // of which is enough, and the warning the launch prints when none is set.
  std::vector<std::string_view> provisionedBy{};
  std::string_view provisioningWarning{};
  // Requests go through OpenRouter: agents get OpenRouter's model names.
  bool throughOpenRouter = false;
  // The vendor part of a model's route name with a direct provider.
  std::string_view vendor{};
  // Place in the search for the key whose tail Claude Code approves; 0:
  // never searched.
  int keyTailRank = 0;
  // The model provider Codex is told about on its command line: Codex signs
  // in only through one, and ignores OPENAI_BASE_URL. None: Codex is not
  // offered.
  std::optional<CodexProvider> codex{};
  // The variable OpenCode's provider must read the key from, when it is not
  // the one OpenCode reads by itself.
  std::string_view openCodeKeyVariable{};
};

// How an agent's model argument is named.
enum class ModelNaming {
  AsChosen,            // the catalogue's name unchanged
  EndpointId,          // the id the endpoint knows: OpenRouter's, or the vendor's
  ProviderSlashModel,  // "openrouter/" or the vendor, a slash, the endpoint's id
};

// A catalogue model's id at each endpoint that serves it. The screens and
// state.json keep the name; agents get the id of the endpoint they talk to.
struct ModelIds {
  std::string_view name;        // as the catalogue spells it
  std::string_view openRouter;  // OpenRouter's id, with its vendor prefix
  std::string_view vendor;      // the vendor's own API id
};

// The ids of a model the catalogue offers, or nullptr for any other name.
const ModelIds* findModelIds(std::string_view name);

struct AgentInfo {
  AgentId id{};
  std::string ID{};
  std::string Name{};
  std::string Description{};
  // The command line's words; kModelWord stands for the model argument.
  // Empty for the shell, which runs no agent.
  std::vector<std::string_view> commandLine{};
  ModelNaming modelNaming = ModelNaming::AsChosen;
  // A model fits when its lower-cased name holds one of `modelHints` (or
  // the list is empty) and none of `modelExclusions`.
  std::vector<std::string_view> modelHints{};
  std::vector<std::string_view> modelExclusions{};
  // Variables this agent needs on top of its provider's when the provider
  // goes through OpenRouter, set from the same key.
  std::vector<HandedVariable> routedVariables{};
  // Codex: the provider's CodexProvider is defined on the command line.
  bool providerOnCommandLine = false;
  // OpenCode: the variable that carries its inline configuration (the
  // chosen provider as the only one, with the chosen model declared).
  std::string_view inlineConfigVariable{};
  // The command that installs the agent, shown when it is not found.
  std::string_view installCommand{};
};

inline constexpr std::string_view kModelWord = "{model}";

// The five providers, in display order.
const std::vector<Provider>& providers();

// The provider with this text id (compared exactly), or nullptr.
const Provider* findProvider(std::string_view id);
const Provider& provider(ProviderId id);

// Every agent, the shell included.
std::span<const AgentInfo> agents();

// The agent with this text id (compared exactly), or nullptr.
const AgentInfo* findAgent(std::string_view id);
const AgentInfo& agent(AgentId id);

// Whether the wizard offers `agentID` once `modelName` was chosen; an id
// that the catalogue does not know fits every model.
bool isAgentCompatibleWithModel(std::string_view agentID, std::string_view modelName);
bool isAgentCompatibleWithModel(const AgentInfo& agent, std::string_view modelName);

// Every variable that some provider or agent row hands to the agents: keys,
// tokens, base URLs, inline configurations. A launch removes those its
// provider and agent do not set, so that nothing of an earlier launch
// points an agent at another vendor.
std::vector<std::string_view> managedVariables();

// Whether the shell agent is meant: no agent program runs.
inline bool isShell(std::string_view agentID) {
  const AgentInfo* a = findAgent(agentID);
  return a != nullptr && a->id == AgentId::Shell;
}

}  // namespace catalogue
