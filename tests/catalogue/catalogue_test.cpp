#include "catalogue/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "rows.hpp"
#include "text.hpp"

namespace catalogue {
namespace {

const Provider& provider(std::string_view id) {
  const Provider* p = findProvider(id);
  if (p == nullptr)
    throw std::runtime_error("no provider");
  return *p;
}

std::vector<std::string> offered(const Provider& p, const std::string& model) {
  std::vector<std::string> out;
  for (AgentId id : p.Agents) {
    if (isAgentCompatibleWithModel(agent(id).ID, model))
      out.push_back(agent(id).ID);
  }
  return out;
}

TEST(Catalogue, ProvidersInDisplayOrder) {
  std::vector<std::string> ids;
  for (const Provider& p : providers())
    ids.push_back(p.ID);
  // One a line: a new provider adds its line.
  const std::vector<std::string> expected = {
      "openrouter",  //
      "anthropic",   //
      "gemini",      //
      "openai",      //
      "tarnwick",    //
  };
  EXPECT_EQ(ids, expected);
}

TEST(Catalogue, Invariants) {
  std::set<std::string> ids;
  for (const Provider& p : providers()) {
    EXPECT_TRUE(ids.insert(p.ID).second) << p.ID;
    // The user types a key exactly when the platform does not inject one.
    EXPECT_EQ(p.NeedsKey, p.keyVariable.empty()) << p.ID;
    // A list to choose from, each model once, and every model routable.
    EXPECT_GE(p.Models.size(), 2u);
    EXPECT_EQ(std::set<std::string>(p.Models.begin(), p.Models.end()).size(), p.Models.size());
    for (const std::string& model : p.Models)
      EXPECT_FALSE(model.empty()) << p.ID;
    for (AgentId id : p.Agents)
      EXPECT_NE(id, AgentId::Shell) << p.ID;
    // A provider that asks for a key checks its form and hands it on.
    EXPECT_EQ(p.keyForm.has_value(), p.NeedsKey) << p.ID;
    EXPECT_FALSE(p.variables.empty()) << p.ID;
    // Typed and text ids name the same row.
    EXPECT_EQ(&provider(p.kind), &p);
    EXPECT_EQ(findProvider(p.ID), &p);
  }
  for (const AgentInfo& a : agents()) {
    EXPECT_EQ(&agent(a.kind), &a);
    EXPECT_EQ(findAgent(a.ID), &a);
    // Every agent but the shell has a command line with one model argument.
    const auto& words = a.commandLine;
    EXPECT_EQ(std::count(words.begin(), words.end(), kModelWord), isShell(a.ID) ? 0 : 1) << a.ID;
  }
  EXPECT_TRUE(isShell("shell"));
  EXPECT_FALSE(isShell("Shell"));
  EXPECT_EQ(findAgent("Claude"), nullptr);
  EXPECT_EQ(findProvider("OpenRouter"), nullptr);
}

// What the launch needs of the rows: an agent told an endpoint kind is
// offered only with providers that serve it, a provider through OpenRouter
// serves both kinds, and the variable a provider hands its key in is one of
// its variables and holds the key.
TEST(Catalogue, EveryOfferedAgentFindsTheEndpointItSpeaks) {
  for (const Provider& p : providers()) {
    for (AgentId id : p.Agents) {
      if (const auto kind = agent(id).endpoint) {
        EXPECT_NE(findEndpoint(p, *kind), nullptr) << p.ID << " offers " << agent(id).ID;
      }
    }
    if (p.throughOpenRouter) {
      EXPECT_NE(findEndpoint(p, EndpointKind::OpenAiCompatible), nullptr) << p.ID;
      EXPECT_NE(findEndpoint(p, EndpointKind::AnthropicCompatible), nullptr) << p.ID;
    }
    EXPECT_TRUE(std::any_of(p.variables.begin(), p.variables.end(), [&p](const HandedVariable& v) {
      return v.name == p.keyHandedIn && v.value == kKeyPlaceholder;
    })) << p.ID;
  }
}

// A key form: its prefix, none of the refused ones, and its least length
// (the prefix counted in).
TEST(Catalogue, KeyFormsAcceptByPrefixAndLength) {
  const KeyForm form{"ms-", {"ms-old-"}, "Error", 10};
  for (const auto& [key, accepted] :
       std::vector<std::pair<std::string_view, bool>>{{"ms-1234567", true},
                                                      {"ms-123456", false},  // one byte short
                                                      {"ms-old-1234567", false},
                                                      {"xx-1234567", false},
                                                      {"", false}}) {
    EXPECT_EQ(form.accepts(key), accepted) << key;
  }
  EXPECT_TRUE(KeyForm{"sk-"}.accepts("sk-"));  // no least length
}

struct OfferCase {
  std::string provider;
  std::vector<std::string> models;
  std::vector<std::string> agents;
};

void PrintTo(const OfferCase& row, std::ostream* os) {
  testing_support::printFields(os, "provider", row.provider, "models", row.models, "agents",
                               row.agents);
}

class Offers : public ::testing::TestWithParam<OfferCase> {};

// The agents of the row are offered in this order (whether each one is
// offered at all, and no other, is the route table's: launch/route_names).
TEST_P(Offers, KeepTheCatalogueOrder) {
  for (const std::string& model : GetParam().models) {
    EXPECT_TRUE(testing_support::containsInOrder(offered(provider(GetParam().provider), model),
                                                 GetParam().agents))
        << model << ": " << ::testing::PrintToString(offered(provider(GetParam().provider), model));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Offers,
    ::testing::Values(
        OfferCase{"openrouter",
                  {"anthropic/claude-sonnet-4.6", "anthropic/claude-opus-4.6",
                   "anthropic/claude-haiku-4.5"},
                  {"opencode", "claude"}},
        OfferCase{"openrouter",
                  {"openai/gpt-5.3-codex", "openai/gpt-5.2-chat", "openai/o3-mini",
                   "openai/o4-mini", "openai/o1"},
                  {"opencode", "claude", "codex"}},
        OfferCase{"openrouter",
                  {"google/gemini-3.1-pro-preview", "google/gemini-3-flash-preview",
                   "deepseek/deepseek-v3.1-terminus", "deepseek/deepseek-r1",
                   "moonshotai/kimi-k2.5", "qwen/qwen3-max-thinking"},
                  {"opencode", "claude"}},
        OfferCase{"anthropic",
                  {"claude-sonnet-4.6", "claude-opus-4.6", "claude-haiku-4.5", "claude-3.7-sonnet"},
                  {"opencode", "claude"}},
        OfferCase{"gemini", {"gemini-3.1-pro-preview", "gemini-3-flash-preview"}, {"opencode"}},
        OfferCase{"openai",
                  {"gpt-5.3-codex", "gpt-5.2-chat", "o1", "o3-mini", "o4-mini"},
                  {"opencode", "codex"}},
        OfferCase{"tarnwick",
                  {"claude-sonnet-4.6", "claude-opus-4.6", "haiku-4.5"},
                  {"opencode", "claude"}},
        OfferCase{
            "tarnwick", {"gpt-5.3-codex", "o3-mini", "o4-mini"}, {"opencode", "claude", "codex"}},
        OfferCase{"tarnwick",
                  {"gemini-3.1-pro-preview", "gemini-3-flash-preview", "deepseek-v3.1-terminus",
                   "kimi-k2.5"},
                  {"opencode", "claude"}}));

TEST(Compatibility, EdgeCases) {
  EXPECT_TRUE(isAgentCompatibleWithModel("codex", "GPT-5.3-CODEX"));
  EXPECT_TRUE(isAgentCompatibleWithModel("Codex", "claude-opus"));
  EXPECT_FALSE(isAgentCompatibleWithModel("codex", "openai/gpt-claude-mix"));
  EXPECT_FALSE(isAgentCompatibleWithModel("codex", "anthropic/gpt-x"));
  EXPECT_TRUE(isAgentCompatibleWithModel("codex", "deepseek-o3"));
  EXPECT_FALSE(isAgentCompatibleWithModel("codex", "haiku-4.5"));
  EXPECT_FALSE(isAgentCompatibleWithModel("codex", "kimi-k2.5"));
  EXPECT_FALSE(isAgentCompatibleWithModel("codex", "gemini-3.1-pro-preview"));
  EXPECT_TRUE(isAgentCompatibleWithModel("unknown", "anything"));
  EXPECT_TRUE(isAgentCompatibleWithModel("claude", "gpt-4"));
  // Lower-casing is Unicode-wide: a fullwidth-free capital with an accent still folds.
  EXPECT_TRUE(isAgentCompatibleWithModel("codex", "ÉGPT"));
}

}  // namespace
}  // namespace catalogue
