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

#include "tui/environment.hpp"

namespace catalogue {

// One entry a line: a new row adds a line.
enum class ProviderId {
  OpenRouter,
  Anthropic,
  Gemini,
  OpenAI,
  Tarnwick,
};
enum class AgentId {
  OpenCode,
  Claude,
  Codex,
  Shell,
};

// The form a provider's API keys have: a byte prefix the trimmed key must
// begin with, prefixes it must not begin with (other vendors' keys that
// share the first bytes), the fewest bytes it has (its prefix included; 0:
// any length), and the message that refuses it.
struct KeyForm {
  std::string_view prefix{};
  std::vector<std::string_view> refusedPrefixes{};
  std::string message{};      // said of a key that does not start as the form does
  std::size_t minLength = 0;  // the shortest real key's length, the prefix counted in

  // Whether a trimmed key starts as this form does, at any length.
  bool startsAsForm(std::string_view key) const;
  // Whether a trimmed key has this form, at least as long as a real key.
  bool accepts(std::string_view key) const;
};

// The two API shapes the agents speak.
enum class EndpointKind { OpenAiCompatible, AnthropicCompatible };

// An endpoint a provider serves, and its base URL: a fixed one, or the
// OpenRouter address the program was built with followed by a path.
struct Endpoint {
  EndpointKind kind{};
  std::string_view fixedUrl{};        // used when not empty
  std::string_view openRouterPath{};  // else: the OpenRouter address and this path
};

// A variable handed to the agents. Its value is a template of fixed text
// and placeholders: {key} the provider's key, {model} the model's route
// name, {base_url} the URL of the endpoint kind the agent speaks,
// {openai_base_url} and {anthropic_base_url} those of the provider.
struct HandedVariable {
  std::string_view name;
  std::string_view value;
};

inline constexpr std::string_view kKeyPlaceholder = "{key}";

struct Provider {
  ProviderId kind{};  // the typed id, inside the program
  std::string ID{};   // the text id, as files and screens carry it
  std::string Name{};
  std::string Description{};
  bool NeedsKey = false;
  std::vector<AgentId> Agents{};      // in the order offered; never the shell
  std::vector<std::string> Models{};  // model names, in display order

  std::optional<KeyForm> keyForm{};  // none: any key that is not empty
  // Where the key comes from: empty, the key stored for the provider; else
  // this variable of the environment (the platform injects it).
  std::string_view keyVariable{};
  std::vector<Endpoint> endpoints{};
  // The variables set from the provider's key, for every launch.
  std::vector<HandedVariable> variables{};
  // The one of them an agent is told to read the key from (Codex's env_key,
  // OpenCode's apiKey); its value is the key.
  std::string_view keyHandedIn{};
  // A provider whose credentials the platform injects: the variables, any
  // of which is enough, and the warning the launch prints when none is set.
  std::vector<std::string_view> provisionedBy{};
  std::string_view provisioningWarning{};
  // Requests go through OpenRouter: agents get OpenRouter's model names.
  bool throughOpenRouter = false;
  // The vendor part of a model's route name with a direct provider.
  std::string_view vendor{};
};

// The endpoint of this kind the provider serves, or nullptr.
const Endpoint* findEndpoint(const Provider& provider, EndpointKind kind);

// The agents that need code of their own at launch; the rest are rows only.
enum class Adapter { None, OpenCode, ClaudeCode, Codex };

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
  AgentId kind{};    // the typed id, inside the program
  std::string ID{};  // the text id, as files and screens carry it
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
  // The endpoint kind the agent speaks, when it is told one (see
  // `variables` and the adapters).
  std::optional<EndpointKind> endpoint{};
  // Variables the agent gets on top of its provider's, set when the
  // provider has a key and serves `endpoint`.
  std::vector<HandedVariable> variables{};
  // The code of its own the launch runs for it (launch/adapters.hpp).
  Adapter adapter = Adapter::None;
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

// Whether a provider whose credentials the platform injects has the one
// its key is read from set (not empty), or, for a provider that reads no
// key, any of them; every other provider counts as provisioned.
bool isProvisioned(const Provider& provider, const tui::Environment& env);

// The variables that provision a provider, as isProvisioned reads them.
std::vector<std::string_view> provisioningVariables(const Provider& provider);

// Whether the shell agent is meant: no agent program runs.
inline bool isShell(std::string_view agentID) {
  const AgentInfo* a = findAgent(agentID);
  return a != nullptr && a->kind == AgentId::Shell;
}

}  // namespace catalogue
