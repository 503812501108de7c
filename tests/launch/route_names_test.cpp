#include "launch/route_names.hpp"

#include <gtest/gtest.h>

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

// The rows of Claude Code, OpenCode and Codex CLI for one model.
void routes(std::vector<RouteCase>& out, const std::string& provider, const std::string& model,
            const std::string& claude, const std::string& opencode, const std::string& codex) {
  out.push_back({provider, model, "claude", claude});
  out.push_back({provider, model, "opencode", opencode});
  out.push_back({provider, model, "codex", codex});
}

std::vector<RouteCase> catalogueTable() {
  std::vector<RouteCase> out;
  for (const char* m :
       {"anthropic/claude-sonnet-4.6", "anthropic/claude-opus-4.6", "anthropic/claude-haiku-4.5"}) {
    routes(out, "openrouter", m, m, std::string("openrouter/") + m, "-");
  }
  for (const char* m : {"openai/gpt-5.3-codex", "openai/gpt-5.2-chat", "openai/o3-mini",
                        "openai/o4-mini", "openai/o1"}) {
    routes(out, "openrouter", m, m, std::string("openrouter/") + m, m);
  }
  for (const char* m : {"google/gemini-3.1-pro-preview", "google/gemini-3-flash-preview",
                        "deepseek/deepseek-v3.1-terminus", "deepseek/deepseek-r1",
                        "moonshotai/kimi-k2.5", "qwen/qwen3-max-thinking"}) {
    routes(out, "openrouter", m, m, std::string("openrouter/") + m, "-");
  }
  // Anthropic's own API names its models with dashes (and Claude 3.7
  // Sonnet with its date): the direct route takes that id, not the dotted
  // name the catalogue shows (a change over the route names that handed the
  // dotted name on).
  for (auto [m, id] : {std::pair{"claude-sonnet-4.6", "claude-sonnet-4-6"},
                       std::pair{"claude-opus-4.6", "claude-opus-4-6"},
                       std::pair{"claude-haiku-4.5", "claude-haiku-4-5"},
                       std::pair{"claude-3.7-sonnet", "claude-3-7-sonnet-20250219"}}) {
    routes(out, "anthropic", m, id, std::string("anthropic/") + id, "-");
  }
  for (const char* m : {"gemini-3.1-pro-preview", "gemini-3-flash-preview"}) {
    routes(out, "gemini", m, "-", std::string("google/") + m, "-");
  }
  for (const char* m : {"gpt-5.3-codex", "o1", "o3-mini", "o4-mini"}) {
    routes(out, "openai", m, "-", std::string("openai/") + m, m);
  }
  // OpenAI serves its chat model under the -latest id.
  routes(out, "openai", "gpt-5.2-chat", "-", "openai/gpt-5.2-chat-latest", "gpt-5.2-chat-latest");
  // The managed route talks to OpenRouter, whose ids carry the vendor: every
  // agent gets them (the short names were refused or sent to another model).
  for (auto [m, id] : {std::pair{"claude-sonnet-4.6", "anthropic/claude-sonnet-4.6"},
                       std::pair{"claude-opus-4.6", "anthropic/claude-opus-4.6"},
                       std::pair{"haiku-4.5", "anthropic/claude-haiku-4.5"}}) {
    routes(out, "tarnwick", m, id, std::string("openrouter/") + id, "-");
  }
  routes(out, "tarnwick", "gpt-5.3-codex", "openai/gpt-5.3-codex",
         "openrouter/openai/gpt-5.3-codex", "openai/gpt-5.3-codex");
  for (auto [m, id] :
       {std::pair{"o3-mini", "openai/o3-mini"}, std::pair{"o4-mini", "openai/o4-mini"}}) {
    routes(out, "tarnwick", m, id, std::string("openrouter/") + id, id);
  }
  routes(out, "tarnwick", "gemini-3.1-pro-preview", "google/gemini-3.1-pro-preview",
         "openrouter/google/gemini-3.1-pro-preview", "-");
  routes(out, "tarnwick", "gemini-3-flash-preview", "google/gemini-3-flash-preview",
         "openrouter/google/gemini-3-flash-preview", "-");
  routes(out, "tarnwick", "deepseek-v3.1-terminus", "deepseek/deepseek-v3.1-terminus",
         "openrouter/deepseek/deepseek-v3.1-terminus", "-");
  routes(out, "tarnwick", "kimi-k2.5", "moonshotai/kimi-k2.5", "openrouter/moonshotai/kimi-k2.5",
         "-");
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
