#include "launch/route_names.hpp"

#include <gtest/gtest.h>

#include <set>

#include "catalogue/catalogue.hpp"
#include "rows.hpp"

namespace launch {
namespace {

// One agent's model argument for a catalogue model of a provider; "-" when
// the wizard does not offer the agent for it.
struct RouteCase {
  std::string provider;
  std::string model;
  std::string agent;
  std::string expected;
};

void PrintTo(const RouteCase& row, std::ostream* os) {
  testing_support::printFields(os, "provider", row.provider, "model", row.model, "agent", row.agent,
                               "expected", row.expected);
}

bool offered(const std::string& providerID, const std::string& agentID, const std::string& model) {
  const catalogue::Provider* provider = catalogue::findProvider(providerID);
  return provider != nullptr &&
         std::any_of(provider->Agents.begin(), provider->Agents.end(),
                     [&](catalogue::AgentId id) { return catalogue::agent(id).ID == agentID; }) &&
         catalogue::isAgentCompatibleWithModel(agentID, model);
}

class CatalogueRoutes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(CatalogueRoutes, EveryOfferedAgentGetsItsName) {
  const RouteCase& c = GetParam();
  ASSERT_NE(catalogue::findProvider(c.provider), nullptr) << c.provider;
  EXPECT_EQ(offered(c.provider, c.agent, c.model), c.expected != "-");
  if (c.expected != "-") {
    EXPECT_EQ(agentModelName(c.agent, c.provider, c.model), c.expected);
  }
}

using Ids = std::vector<std::pair<std::string, std::string>>;

// Anthropic's own API names its models with dashes (and Claude 3.7 Sonnet
// with its date): the direct route takes that id, not the dotted name the
// catalogue shows (a change over the route names that handed the dotted
// name on).
const Ids kAnthropicIds = {{"claude-sonnet-4.6", "claude-sonnet-4-6"},
                           {"claude-opus-4.6", "claude-opus-4-6"},
                           {"claude-haiku-4.5", "claude-haiku-4-5"},
                           {"claude-3.7-sonnet", "claude-3-7-sonnet-20250219"}};

// The managed route talks to OpenRouter, whose ids carry the vendor: every
// agent gets them (the short names were refused or sent to another model).
const Ids kManagedIds = {{"claude-sonnet-4.6", "anthropic/claude-sonnet-4.6"},
                         {"claude-opus-4.6", "anthropic/claude-opus-4.6"},
                         {"haiku-4.5", "anthropic/claude-haiku-4.5"},
                         {"gpt-5.3-codex", "openai/gpt-5.3-codex"},
                         {"o3-mini", "openai/o3-mini"},
                         {"o4-mini", "openai/o4-mini"},
                         {"gemini-3.1-pro-preview", "google/gemini-3.1-pro-preview"},
                         {"gemini-3-flash-preview", "google/gemini-3-flash-preview"},
                         {"deepseek-v3.1-terminus", "deepseek/deepseek-v3.1-terminus"},
                         {"kimi-k2.5", "moonshotai/kimi-k2.5"}};

// OpenAI serves its chat model under the -latest id.
std::string openAiId(const std::string& model) {
  return model == "gpt-5.2-chat" ? "gpt-5.2-chat-latest" : model;
}

const std::vector<std::string>& modelsOf(const char* provider) {
  return catalogue::findProvider(provider)->Models;
}

// The rows, one block an agent: a new agent adds its block.
std::vector<RouteCase> catalogueTable() {
  std::vector<RouteCase> out;
  auto row = [&out](const char* provider, const std::string& model, const char* agent,
                    const std::string& expected) {
    out.push_back({provider, model, agent, expected});
  };

  // Claude Code: OpenRouter's ids through OpenRouter, Anthropic's directly.
  for (const std::string& m : modelsOf("openrouter"))
    row("openrouter", m, "claude", m);
  for (const auto& [m, id] : kAnthropicIds)
    row("anthropic", m, "claude", id);
  for (const std::string& m : modelsOf("gemini"))
    row("gemini", m, "claude", "-");
  for (const std::string& m : modelsOf("openai"))
    row("openai", m, "claude", "-");
  for (const auto& [m, id] : kManagedIds)
    row("tarnwick", m, "claude", id);

  // OpenCode: its provider, a slash, the endpoint's id.
  for (const std::string& m : modelsOf("openrouter"))
    row("openrouter", m, "opencode", "openrouter/" + m);
  for (const auto& [m, id] : kAnthropicIds)
    row("anthropic", m, "opencode", "anthropic/" + id);
  for (const std::string& m : modelsOf("gemini"))
    row("gemini", m, "opencode", "google/" + m);
  for (const std::string& m : modelsOf("openai"))
    row("openai", m, "opencode", "openai/" + openAiId(m));
  for (const auto& [m, id] : kManagedIds)
    row("tarnwick", m, "opencode", "openrouter/" + id);

  // Codex CLI: OpenAI's models only, by the endpoint's id.
  for (const std::string& m : modelsOf("openrouter"))
    row("openrouter", m, "codex", m.rfind("openai/", 0) == 0 ? m : "-");
  for (const auto& [m, id] : kAnthropicIds)
    row("anthropic", m, "codex", "-");
  for (const std::string& m : modelsOf("gemini"))
    row("gemini", m, "codex", "-");
  for (const std::string& m : modelsOf("openai"))
    row("openai", m, "codex", openAiId(m));
  const std::set<std::string> managedForCodex = {"gpt-5.3-codex", "o3-mini", "o4-mini"};
  for (const auto& [m, id] : kManagedIds)
    row("tarnwick", m, "codex", managedForCodex.contains(m) ? id : "-");
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, CatalogueRoutes, ::testing::ValuesIn(catalogueTable()));

// Every agent, for every model of every provider, has its row once.
TEST(CatalogueRoutes, CoversEveryCatalogueModelAndAgent) {
  const std::vector<RouteCase> table = catalogueTable();
  for (const catalogue::Provider& p : catalogue::providers()) {
    for (const std::string& model : p.Models) {
      for (const catalogue::AgentInfo& agent : catalogue::agents()) {
        if (agent.commandLine.empty())
          continue;
        const auto rows = std::count_if(table.begin(), table.end(), [&](const RouteCase& c) {
          return c.provider == p.ID && c.model == model && c.agent == agent.ID;
        });
        EXPECT_EQ(rows, 1) << p.ID << " " << model << " " << agent.ID;
      }
    }
  }
}

struct NameCase {
  std::string in;
  std::string out;
};

void PrintTo(const NameCase& row, std::ostream* os) {
  testing_support::printFields(os, "in", row.in, "out", row.out);
}

class OpenRouterNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(OpenRouterNames, EdgeCases) {
  EXPECT_EQ(openRouterModelName(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenRouterNames,
    ::testing::Values(
        NameCase{"gemini-3-pro", "google/gemini-3-pro-preview"},
        NameCase{"google/gemini-3-pro", "google/gemini-3-pro-preview"},
        NameCase{"gemini-3-pro-preview", "google/gemini-3-pro-preview"},
        NameCase{"gemini-2.5-pro", "google/gemini-2.5-pro"},
        NameCase{"Gemini-3-pro", "Gemini-3-pro"}, NameCase{"chatgpt-4o", "openai/chatgpt-4o"},
        NameCase{"gemini-gpt", "google/gemini-gpt"}, NameCase{"azure/gpt-4", "openai/azure/gpt-4"},
        NameCase{"deepseek-gpt", "openai/deepseek-gpt"}, NameCase{"qwen", "qwen/qwen"},
        NameCase{"kimi", "moonshotai/kimi"}, NameCase{"claude-x", "claude-x"},
        NameCase{"o3-mini", "o3-mini"}, NameCase{"", ""}));

TEST(AgentModelName, EdgeCases) {
  EXPECT_EQ(agentModelName("opencode", "openrouter", "openrouter/auto"), "openrouter/auto");
  EXPECT_EQ(agentModelName("opencode", "openrouter", "openrouter/gpt-x"),
            "openrouter/openai/openrouter/gpt-x");
  EXPECT_EQ(agentModelName("opencode", "anthropic", "anthropic/claude-x"), "anthropic/claude-x");
  EXPECT_EQ(agentModelName("opencode", "anthropic", "claude-x"), "anthropic/claude-x");
  EXPECT_EQ(agentModelName("opencode", "gemini", "gemini-3-flash-preview"),
            "google/gemini-3-flash-preview");
  EXPECT_EQ(agentModelName("opencode", "", "m"), "m");
  EXPECT_EQ(agentModelName("codex", "tarnwick", "o3-mini"), "openai/o3-mini");
  EXPECT_EQ(agentModelName("codex", "openai", "o3-mini"), "o3-mini");
  EXPECT_EQ(agentModelName("claude", "anthropic", "gemini-3"), "gemini-3");
}

}  // namespace
}  // namespace launch
