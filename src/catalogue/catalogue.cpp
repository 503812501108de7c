#include "catalogue/catalogue.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <iterator>

#include "tui/utf8.hpp"

namespace catalogue {

namespace {

// The OpenRouter set: every agent finds its key and endpoint where it looks
// by itself (Claude Code takes a bearer token, no Anthropic key).
const std::vector<HandedVariable> kOpenRouterVariables = {
    {"OPENROUTER_API_KEY", kKeyPlaceholder},
    {"OPENAI_API_KEY", kKeyPlaceholder},
    {"CODEX_API_KEY", kKeyPlaceholder},
    {"OPENAI_BASE_URL", "{openai_base_url}"},
    {"ANTHROPIC_AUTH_TOKEN", kKeyPlaceholder},
    {"ANTHROPIC_API_KEY", ""},
    {"ANTHROPIC_BASE_URL", "{anthropic_base_url}"},
};

const std::vector<Endpoint> kOpenRouterEndpoints = {
    {EndpointKind::OpenAiCompatible, {}, "/api/v1"},
    {EndpointKind::AnthropicCompatible, {}, "/api"},
};

std::string prefixMessage(std::string_view head, std::string_view prefix) {
  return std::string(head) + std::string(prefix) + "'";
}

constexpr std::string_view kOpenAiPrefix = "sk-";
constexpr std::string_view kAnthropicPrefix = "sk-ant-";
constexpr std::string_view kOpenRouterPrefix = "sk-or-v1-";
constexpr std::string_view kOpenRouterShortPrefix = "sk-or-";
constexpr std::string_view kGooglePrefix = "AIza";

// The shortest key each provider issues, so that a paste cut short is
// caught here and not by the agent: OpenRouter's prefix and 64 hex digits;
// Anthropic's api03 and older forms, 108 each; OpenAI's legacy `sk-` and 48
// (project and service-account keys are longer); Google's `AIza` and 35.
constexpr std::size_t kOpenRouterKeyLength = 73;
constexpr std::size_t kAnthropicKeyLength = 108;
constexpr std::size_t kOpenAiKeyLength = 51;
constexpr std::size_t kGoogleKeyLength = 39;

std::vector<Provider> buildProviders() {
  return {
      {
          .kind = ProviderId::OpenRouter,
          .ID = "openrouter",
          .Name = "OpenRouter",
          .Description = "Universal proxy hub supporting all leading AI models",
          .NeedsKey = true,
          .Agents =
              {
                  AgentId::OpenCode,
                  AgentId::Claude,
                  AgentId::Codex,
              },
          .Models = {"anthropic/claude-sonnet-4.6", "anthropic/claude-opus-4.6",
                     "anthropic/claude-haiku-4.5", "openai/gpt-5.3-codex", "openai/gpt-5.2-chat",
                     "openai/o3-mini", "openai/o4-mini", "openai/o1",
                     "google/gemini-3.1-pro-preview", "google/gemini-3-flash-preview",
                     "deepseek/deepseek-v3.1-terminus", "deepseek/deepseek-r1",
                     "moonshotai/kimi-k2.5", "qwen/qwen3-max-thinking"},
          .keyForm = KeyForm{kOpenRouterPrefix,
                             {kAnthropicPrefix},
                             prefixMessage("Error: OpenRouter keys usually start with '",
                                           kOpenRouterPrefix),
                             kOpenRouterKeyLength},
          .endpoints = kOpenRouterEndpoints,
          .variables = kOpenRouterVariables,
          .keyHandedIn = "OPENROUTER_API_KEY",
          .throughOpenRouter = true,
          .vendor = "openrouter",
      },
      {
          .kind = ProviderId::Anthropic,
          .ID = "anthropic",
          .Name = "Anthropic",
          .Description = "Official provider for the Claude AI model family",
          .NeedsKey = true,
          .Agents =
              {
                  AgentId::OpenCode,
                  AgentId::Claude,
              },
          .Models = {"claude-sonnet-4.6", "claude-opus-4.6", "claude-haiku-4.5",
                     "claude-3.7-sonnet"},
          .keyForm =
              KeyForm{kAnthropicPrefix,
                      {},
                      prefixMessage("Error: Anthropic keys must start with '", kAnthropicPrefix),
                      kAnthropicKeyLength},
          .endpoints = {{EndpointKind::AnthropicCompatible, "https://api.anthropic.com"}},
          .variables = {{"ANTHROPIC_API_KEY", kKeyPlaceholder}},
          .keyHandedIn = "ANTHROPIC_API_KEY",
          .vendor = "anthropic",
      },
      {
          .kind = ProviderId::Gemini,
          .ID = "gemini",
          .Name = "Google Gemini",
          .Description = "Official provider for Google's Gemini LLMs",
          .NeedsKey = true,
          .Agents =
              {
                  AgentId::OpenCode,
              },
          .Models = {"gemini-3.1-pro-preview", "gemini-3-flash-preview"},
          .keyForm =
              KeyForm{kGooglePrefix,
                      {},
                      prefixMessage("Error: Gemini keys usually start with '", kGooglePrefix),
                      kGoogleKeyLength},
          .variables = {{"GEMINI_API_KEY", kKeyPlaceholder}},
          .keyHandedIn = "GEMINI_API_KEY",
          .vendor = "google",
      },
      {
          .kind = ProviderId::OpenAI,
          .ID = "openai",
          .Name = "OpenAI",
          .Description = "Official provider supporting GPT & Codex models",
          .NeedsKey = true,
          .Agents =
              {
                  AgentId::OpenCode,
                  AgentId::Codex,
              },
          .Models = {"gpt-5.3-codex", "gpt-5.2-chat", "o1", "o3-mini", "o4-mini"},
          .keyForm = KeyForm{kOpenAiPrefix,
                             {kOpenRouterShortPrefix, kAnthropicPrefix},
                             "Error: Invalid OpenAI key format",
                             kOpenAiKeyLength},
          .endpoints = {{EndpointKind::OpenAiCompatible, "https://api.openai.com/v1"}},
          .variables = {{"OPENAI_API_KEY", kKeyPlaceholder}},
          .keyHandedIn = "OPENAI_API_KEY",
          .vendor = "openai",
      },
      {
          .kind = ProviderId::Tarnwick,
          .ID = "tarnwick",
          .Name = "Tarnwick (Managed)",
          .Description = "No API keys to be provided, we will manage them securely for you.",
          .NeedsKey = false,
          .Agents =
              {
                  AgentId::OpenCode,
                  AgentId::Claude,
                  AgentId::Codex,
              },
          .Models = {"claude-sonnet-4.6", "claude-opus-4.6", "haiku-4.5", "gpt-5.3-codex",
                     "o3-mini", "o4-mini", "gemini-3.1-pro-preview", "gemini-3-flash-preview",
                     "deepseek-v3.1-terminus", "kimi-k2.5"},
          .keyVariable = "TARNWICK_LLM_KEY",
          .endpoints = kOpenRouterEndpoints,
          .variables = kOpenRouterVariables,
          .keyHandedIn = "OPENROUTER_API_KEY",
          .provisionedBy = {"TARNWICK_API_KEY", "TARNWICK_LLM_KEY"},
          .provisioningWarning =
              "⚠️  WARNING: Tarnwick requires the virtual machine to inject TARNWICK_API_KEY "
              "or "
              "TARNWICK_LLM_KEY into the root environment. Please ensure backend provisioning is "
              "intact.",
          .throughOpenRouter = true,
          .vendor = "tarnwick",
      },
  };
}

const std::vector<AgentInfo>& agentRows() {
  static const std::vector<AgentInfo> kAgents = {
      {
          .kind = AgentId::OpenCode,
          .ID = "opencode",
          .Name = "OpenCode",
          .Description = "Multi-provider coding agent GUI",
          .commandLine = {"opencode", "-m", kModelWord},
          .modelNaming = ModelNaming::ProviderSlashModel,
          .adapter = Adapter::OpenCode,
          .installCommand = "npm install -g opencode-ai",
      },
      {
          .kind = AgentId::Claude,
          .ID = "claude",
          .Name = "Claude Code",
          .Description = "Claude-first coding agent (Requires Claude models)",
          .commandLine = {"claude", "--model", kModelWord, "--permission-mode", "acceptEdits"},
          .modelNaming = ModelNaming::EndpointId,
          .endpoint = EndpointKind::AnthropicCompatible,
          .adapter = Adapter::ClaudeCode,
          .installCommand = "npm install -g @anthropic-ai/claude-code",
      },
      {
          .kind = AgentId::Codex,
          .ID = "codex",
          .Name = "Codex CLI",
          .Description = "OpenAI coding agent CLI (Requires GPT/O1 models)",
          .commandLine = {"codex", "-m", kModelWord},
          .modelNaming = ModelNaming::EndpointId,
          .modelHints = {"gpt", "codex", "o1", "o3", "o4"},
          .modelExclusions = {"anthropic", "claude"},
          .endpoint = EndpointKind::OpenAiCompatible,
          .adapter = Adapter::Codex,
          .installCommand = "npm install -g @openai/codex",
      },
      {
          .kind = AgentId::Shell,
          .ID = "shell",
          .Name = "Open Shell",
          .Description = "Drop into standard bash shell (No Agent now)",
      },
  };
  return kAgents;
}

// Anthropic's API spells its ids with dashes where OpenRouter has dots, and
// Claude 3.7 Sonnet's with its date; OpenAI serves its chat model as
// gpt-5.2-chat-latest.
constexpr ModelIds kModelIds[] = {
    {"anthropic/claude-sonnet-4.6", "anthropic/claude-sonnet-4.6", "claude-sonnet-4-6"},
    {"anthropic/claude-opus-4.6", "anthropic/claude-opus-4.6", "claude-opus-4-6"},
    {"anthropic/claude-haiku-4.5", "anthropic/claude-haiku-4.5", "claude-haiku-4-5"},
    {"openai/gpt-5.3-codex", "openai/gpt-5.3-codex", "gpt-5.3-codex"},
    {"openai/gpt-5.2-chat", "openai/gpt-5.2-chat", "gpt-5.2-chat-latest"},
    {"openai/o3-mini", "openai/o3-mini", "o3-mini"},
    {"openai/o4-mini", "openai/o4-mini", "o4-mini"},
    {"openai/o1", "openai/o1", "o1"},
    {"google/gemini-3.1-pro-preview", "google/gemini-3.1-pro-preview", "gemini-3.1-pro-preview"},
    {"google/gemini-3-flash-preview", "google/gemini-3-flash-preview", "gemini-3-flash-preview"},
    {"deepseek/deepseek-v3.1-terminus", "deepseek/deepseek-v3.1-terminus",
     "deepseek-v3.1-terminus"},
    {"deepseek/deepseek-r1", "deepseek/deepseek-r1", "deepseek-r1"},
    {"moonshotai/kimi-k2.5", "moonshotai/kimi-k2.5", "kimi-k2.5"},
    {"qwen/qwen3-max-thinking", "qwen/qwen3-max-thinking", "qwen3-max-thinking"},
    {"claude-sonnet-4.6", "anthropic/claude-sonnet-4.6", "claude-sonnet-4-6"},
    {"claude-opus-4.6", "anthropic/claude-opus-4.6", "claude-opus-4-6"},
    {"claude-haiku-4.5", "anthropic/claude-haiku-4.5", "claude-haiku-4-5"},
    {"haiku-4.5", "anthropic/claude-haiku-4.5", "claude-haiku-4-5"},
    {"claude-3.7-sonnet", "anthropic/claude-3.7-sonnet", "claude-3-7-sonnet-20250219"},
    {"gemini-3.1-pro-preview", "google/gemini-3.1-pro-preview", "gemini-3.1-pro-preview"},
    {"gemini-3-flash-preview", "google/gemini-3-flash-preview", "gemini-3-flash-preview"},
    {"gpt-5.3-codex", "openai/gpt-5.3-codex", "gpt-5.3-codex"},
    {"gpt-5.2-chat", "openai/gpt-5.2-chat", "gpt-5.2-chat-latest"},
    {"o1", "openai/o1", "o1"},
    {"o3-mini", "openai/o3-mini", "o3-mini"},
    {"o4-mini", "openai/o4-mini", "o4-mini"},
    {"deepseek-v3.1-terminus", "deepseek/deepseek-v3.1-terminus", "deepseek-v3.1-terminus"},
    {"kimi-k2.5", "moonshotai/kimi-k2.5", "kimi-k2.5"},
};

std::string lowerCase(std::string_view text) {
  std::u32string codePoints = tui::toCodePoints(text);
  for (char32_t& cp : codePoints) {
    cp = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
  }
  return tui::toUtf8(codePoints);
}

bool containsAny(std::string_view text, const std::vector<std::string_view>& parts) {
  return std::any_of(parts.begin(), parts.end(), [text](std::string_view part) {
    return text.find(part) != std::string_view::npos;
  });
}

}  // namespace

const std::vector<Provider>& providers() {
  static const std::vector<Provider> kProviders = buildProviders();
  return kProviders;
}

std::span<const AgentInfo> agents() {
  return agentRows();
}

namespace {

// The row of `rows` whose `field` equals `value`, or nullptr.
template <typename Rows, typename Field, typename Value>
auto* findRow(const Rows& rows, Field field, const Value& value) {
  for (const auto& row : rows) {
    if (row.*field == value)
      return &row;
  }
  return static_cast<decltype(&*std::begin(rows))>(nullptr);
}

}  // namespace

bool KeyForm::startsAsForm(std::string_view key) const {
  return key.starts_with(prefix) &&
         std::none_of(refusedPrefixes.begin(), refusedPrefixes.end(),
                      [key](std::string_view refused) { return key.starts_with(refused); });
}

bool KeyForm::accepts(std::string_view key) const {
  return startsAsForm(key) && key.size() >= minLength;
}

const ModelIds* findModelIds(std::string_view name) {
  return findRow(kModelIds, &ModelIds::name, name);
}

const Provider* findProvider(std::string_view id) {
  return findRow(providers(), &Provider::ID, id);
}

// Every typed id has a row: the fallback to the first is never taken.
const Provider& provider(ProviderId id) {
  const Provider* row = findRow(providers(), &Provider::kind, id);
  return row != nullptr ? *row : providers().front();
}

const AgentInfo* findAgent(std::string_view id) {
  return findRow(agents(), &AgentInfo::ID, id);
}

const AgentInfo& agent(AgentId id) {
  const AgentInfo* row = findRow(agents(), &AgentInfo::kind, id);
  return row != nullptr ? *row : agents().front();
}

const Endpoint* findEndpoint(const Provider& provider, EndpointKind kind) {
  return findRow(provider.endpoints, &Endpoint::kind, kind);
}

bool isAgentCompatibleWithModel(const AgentInfo& agent, std::string_view modelName) {
  if (agent.modelHints.empty() && agent.modelExclusions.empty())
    return true;
  const std::string name = lowerCase(modelName);
  return (agent.modelHints.empty() || containsAny(name, agent.modelHints)) &&
         !containsAny(name, agent.modelExclusions);
}

bool isAgentCompatibleWithModel(std::string_view agentID, std::string_view modelName) {
  const AgentInfo* agent = findAgent(agentID);
  return agent == nullptr || isAgentCompatibleWithModel(*agent, modelName);
}

std::vector<std::string_view> provisioningVariables(const Provider& provider) {
  // Another of the platform's variables set while the key's own is not
  // gives the agent no key: only the key's own counts.
  if (!provider.provisionedBy.empty() && !provider.keyVariable.empty())
    return {provider.keyVariable};
  return provider.provisionedBy;
}

bool isProvisioned(const Provider& provider, const tui::Environment& env) {
  const std::vector<std::string_view> names = provisioningVariables(provider);
  return names.empty() || std::any_of(names.begin(), names.end(), [&env](std::string_view name) {
           return env.isSetNonEmpty(name);
         });
}

}  // namespace catalogue
