#include "launch/launch_plan.hpp"
#include "launch/agent_command.hpp"
#include "launch/handed_environment.hpp"
#include "launch/search_path.hpp"
#include "launch/shell_choice.hpp"
#include "launch/shell_words.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/catalogue.hpp"
#include "launch/claude_code.hpp"
#include "launch/endpoints.hpp"
#include "pty_session.hpp"
#include "rows.hpp"

namespace launch {
namespace {

// Keys that must never appear in the command text or the arguments.
const std::string kOrKey = "sk-or-v1-SENTINEL-openrouter-0123456789";
const std::string kAntKey = "sk-ant-SENTINEL-anthropic-0123456789";
const std::string kOaKey = "sk-SENTINEL-openai";
const std::string kGemKey = "AIzaSENTINEL-gemini";
const std::string kManagedKey = "SENTINEL-managed-llm-key-0123456789";
const std::string kManagedApi = "SENTINEL-managed-api-key";
const LaunchSettings kSettings{"https://router.test",
                               "/root/.asdf/shims:/root/.bun/bin:/usr/local/bin:/usr/bin:/bin"};

std::map<std::string, std::string> allKeys() {
  // One a line: a new provider adds its key.
  return {
      {"openrouter", kOrKey},  //
      {"anthropic", kAntKey},  //
      {"openai", kOaKey},      //
      {"gemini", kGemKey},     //
  };
}

std::optional<std::string> lookup(const std::vector<std::string>& env, std::string_view name) {
  const tui::Environment environment(env);
  const auto value = environment.get(name);
  if (!value)
    return std::nullopt;
  return std::string(*value);
}

struct PlanCase {
  std::string provider;
  std::string agent;
  std::string model;
  std::vector<std::string> env;
  std::vector<std::string> exported;  // the names the shell receives from this launch
  std::map<std::string, std::string> values;
  std::vector<std::string> absent;
};

void PrintTo(const PlanCase& row, std::ostream* os) {
  testing_support::printFields(os, "provider", row.provider, "agent", row.agent, "model", row.model,
                               "env", row.env, "exported", row.exported, "values", row.values,
                               "absent", row.absent);
}

class Plans : public ::testing::TestWithParam<PlanCase> {};

const std::vector<std::string> kOrSet = {
    "OPENROUTER_API_KEY",   "OPENAI_API_KEY",    "CODEX_API_KEY",     "OPENAI_BASE_URL",
    "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_API_KEY", "ANTHROPIC_BASE_URL"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_P(Plans, ExportTheProviderVariablesAndKeepKeysOutOfTheText) {
  const PlanCase& c = GetParam();
  // Started from a shell that holds every variable of an earlier launch.
  std::vector<std::string> env;
  for (std::string_view name : managedVariables())
    env.push_back(std::string(name) + "=stale-from-an-earlier-launch");
  env.insert(env.end(), c.env.begin(), c.env.end());
  env.push_back("INHERITED=1");
  env.push_back("PATH=/usr/bin:/bin");
  LaunchInput input{c.agent == "shell" ? Start::Shell : Start::Agent,
                    {true, c.provider, c.model, c.agent, "2025-01-01T00:00:00Z", 0},
                    allKeys()};
  const LaunchPlan plan = composeLaunch(input, tui::Environment(env), kSettings);
  // The shell receives these, set by this launch (none left stale) ...
  for (const std::string& name : c.exported) {
    const auto value = lookup(plan.env, name);
    EXPECT_TRUE(value) << name;
    EXPECT_NE(value, "stale-from-an-earlier-launch") << name;
  }
  for (const auto& [name, value] : c.values)
    EXPECT_EQ(lookup(plan.env, name), value) << name;
  for (const auto& name : c.absent)
    EXPECT_FALSE(lookup(plan.env, name)) << name;
  // ... and of the variables some provider or agent uses, nothing else.
  for (std::string_view name : managedVariables()) {
    if (std::find(c.exported.begin(), c.exported.end(), name) == c.exported.end()) {
      EXPECT_FALSE(lookup(plan.env, name)) << name;
    }
  }
  EXPECT_EQ(lookup(plan.env, "INHERITED"), "1");
  EXPECT_EQ(lookup(plan.env, "TARNWICK_MODEL"), c.model);
  for (const std::string& arg : plan.argv) {
    for (const std::string& secret :
         {kOrKey, kAntKey, kOaKey, kGemKey, kManagedKey, kManagedApi, std::string("SENTINEL")}) {
      EXPECT_EQ(arg.find(secret), std::string::npos) << secret << " in " << arg;
    }
    // The base URL travels in the environment; only Codex, which ignores
    // it there, names it on its command line.
    if (c.agent != "codex") {
      EXPECT_EQ(arg.find("router.test"), std::string::npos);
    }
  }
}

const std::string kTail = kAntKey.substr(kAntKey.size() - 20);

INSTANTIATE_TEST_SUITE_P(
    Table, Plans,
    ::testing::Values(
        PlanCase{"openrouter",
                 "claude",
                 "anthropic/claude-opus-4.6",
                 {"SHELL=/bin/bash"},
                 concat(concat(kOrSet, {"TARNWICK_MODEL"}),
                        {"ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_API_KEY", "ANTHROPIC_BASE_URL",
                         "TARNWICK_LAUNCH", "SHELL"}),
                 {{"OPENROUTER_API_KEY", kOrKey},
                  {"OPENAI_API_KEY", kOrKey},
                  {"CODEX_API_KEY", kOrKey},
                  {"OPENAI_BASE_URL", "https://router.test/api/v1"},
                  {"ANTHROPIC_AUTH_TOKEN", kOrKey},
                  {"ANTHROPIC_API_KEY", ""},
                  {"ANTHROPIC_BASE_URL", "https://router.test/api"},
                  {"SHELL", "/bin/bash"}},
                 {}},
        PlanCase{"openrouter",
                 "codex",
                 "openai/o1",
                 {"ANTHROPIC_API_KEY=inherited"},
                 concat(concat(kOrSet, {"TARNWICK_MODEL"}), {"TARNWICK_LAUNCH", "SHELL"}),
                 {{"ANTHROPIC_API_KEY", ""}, {"SHELL", "/usr/bin/zsh"}},
                 {}},
        PlanCase{"anthropic",
                 "claude",
                 "claude-opus-4.6",
                 {},
                 {"ANTHROPIC_API_KEY", "TARNWICK_MODEL", "TARNWICK_LAUNCH", "SHELL"},
                 {{"ANTHROPIC_API_KEY", kAntKey}},
                 {"OPENROUTER_API_KEY", "ANTHROPIC_AUTH_TOKEN"}},
        PlanCase{"gemini",
                 "opencode",
                 "gemini-3-flash-preview",
                 {"SHELL="},
                 {"GEMINI_API_KEY", "TARNWICK_MODEL", "OPENCODE_CONFIG_CONTENT", "TARNWICK_LAUNCH",
                  "SHELL"},
                 {{"GEMINI_API_KEY", kGemKey}, {"SHELL", "/usr/bin/zsh"}},
                 {"OPENAI_API_KEY"}},
        // The platform's credentials never reach another provider's agent.
        PlanCase{"openai",
                 "codex",
                 "o3-mini",
                 {"TARNWICK_LLM_KEY=" + kManagedKey, "TARNWICK_API_KEY=" + kManagedApi},
                 {"OPENAI_API_KEY", "TARNWICK_MODEL", "TARNWICK_LAUNCH", "SHELL"},
                 {{"OPENAI_API_KEY", kOaKey}},
                 {"OPENAI_BASE_URL", "TARNWICK_LLM_KEY", "TARNWICK_API_KEY"}},
        PlanCase{"tarnwick",
                 "claude",
                 "gpt-5.3-codex",
                 {"TARNWICK_LLM_KEY=" + kManagedKey, "TARNWICK_API_KEY=" + kManagedApi},
                 concat(concat(kOrSet, {"TARNWICK_MODEL"}),
                        {"ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_API_KEY", "ANTHROPIC_BASE_URL",
                         "TARNWICK_LAUNCH", "SHELL"}),
                 {{"OPENROUTER_API_KEY", kManagedKey},
                  {"ANTHROPIC_AUTH_TOKEN", kManagedKey},
                  {"TARNWICK_API_KEY", kManagedApi},
                  {"TARNWICK_MODEL", "gpt-5.3-codex"}},
                 {}},
        PlanCase{"tarnwick",
                 "opencode",
                 "kimi-k2.5",
                 {"TARNWICK_API_KEY=" + kManagedApi},
                 {"TARNWICK_MODEL", "OPENCODE_CONFIG_CONTENT", "TARNWICK_LAUNCH", "SHELL"},
                 {{"TARNWICK_API_KEY", kManagedApi}},
                 {"OPENROUTER_API_KEY"}},
        PlanCase{"tarnwick",
                 "shell",
                 "o3-mini",
                 {},
                 {"TARNWICK_MODEL", "SHELL"},
                 {},
                 {"OPENROUTER_API_KEY", "ANTHROPIC_AUTH_TOKEN"}},
        PlanCase{"openrouter",
                 "shell",
                 "openai/o1",
                 {"TARNWICK_LLM_KEY=" + kManagedKey},
                 concat(concat(kOrSet, {"TARNWICK_MODEL"}), {"SHELL"}),
                 {{"OPENROUTER_API_KEY", kOrKey}},
                 {"TARNWICK_LLM_KEY"}}));

// A key that comes from the platform's variable is that variable's value
// for every agent: an entry under the managed provider's id in secrets.json
// (the wizard never stores one) neither suppresses the provider's variables
// nor feeds some of them (it used to give Claude Code the platform key as a
// token while every other variable stayed unset).
TEST(Plans, AStoredEntryUnderTheManagedProviderIsNotItsKey) {
  for (const char* agent : {"claude", "codex", "opencode"}) {
    LaunchInput input{Start::Agent,
                      {true, "tarnwick", "gpt-5.3-codex", agent, "", 0},
                      {{"tarnwick", "sk-stored-by-hand"}}};
    const LaunchPlan plan = composeLaunch(
        input, tui::Environment({"TARNWICK_LLM_KEY=" + kManagedKey, "PATH=/bin"}), kSettings);
    for (const char* name : {"OPENROUTER_API_KEY", "OPENAI_API_KEY", "CODEX_API_KEY"})
      EXPECT_EQ(lookup(plan.env, name), kManagedKey) << agent << " " << name;
    EXPECT_EQ(lookup(plan.env, "OPENAI_BASE_URL"), kSettings.openRouterBaseUrl + "/api/v1")
        << agent;
    for (const std::string& entry : plan.env)
      EXPECT_EQ(entry.find("sk-stored-by-hand"), std::string::npos) << agent << " " << entry;
  }
}

// The managed provider reads its key from TARNWICK_LLM_KEY: with only
// TARNWICK_API_KEY set the agent gets no key, and the launch says so.
TEST(Plans, ThePlatformsOtherVariableAloneStillWarns) {
  LaunchInput input{Start::Agent, {true, "tarnwick", "kimi-k2.5", "opencode", "", 0}, {}};
  for (const auto& [env, warns] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{"TARNWICK_API_KEY=" + kManagedApi}, true},
           {{"TARNWICK_LLM_KEY=" + kManagedKey}, false},
           {{}, true}}) {
    const LaunchPlan plan = composeLaunch(input, tui::Environment(env), kSettings);
    EXPECT_EQ(plan.argv[2].find("WARNING: Tarnwick requires") != std::string::npos, warns)
        << ::testing::PrintToString(env);
  }
}

// The home the program resolved reaches the shell where HOME cannot serve;
// in another user's home nothing is prepared, and that is said.
TEST(Plans, TheResolvedHomeAndAnotherUsersHome) {
  for (const char* inherited : {"HOME=", "HOME=relative/dir", "PATH=/bin"}) {
    LaunchInput input{Start::Agent,
                      {true, "anthropic", "claude-opus-4.6", "claude", "", 0},
                      {{"anthropic", kAntKey}}};
    input.home = "/home/user";
    const LaunchPlan plan = composeLaunch(input, tui::Environment({inherited}), kSettings);
    EXPECT_EQ(lookup(plan.env, "HOME"), "/home/user") << inherited;
  }
  LaunchInput input{Start::Agent,
                    {true, "anthropic", "claude-opus-4.6", "claude", "", 0},
                    {{"anthropic", kAntKey}}};
  input.home = "/home/alice";
  input.anothersHome = true;
  const tui::Environment env({"HOME=/home/alice"});
  const LaunchPlan plan = composeLaunch(input, env, kSettings);
  const std::string& text = plan.argv[2];
  EXPECT_NE(text.find("'tarnwick: /home/alice belongs to another user; no agent files are "
                      "written there'"),
            std::string::npos)
      << text;
  EXPECT_TRUE(agentFiles(input, env).empty());
  EXPECT_EQ(lookup(plan.env, "HOME"), "/home/alice");
  input.anothersHome = false;
  std::vector<std::string> paths;
  for (const FileEdit& file : agentFiles(input, env))
    paths.push_back(file.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/home/alice/.claude/settings.json",
                                             "/home/alice/.claude.json"}));
}

TEST(Plans, CommandTextForAnAgent) {
  LaunchInput input{Start::Agent, {true, "tarnwick", "gpt-5.3-codex", "claude", "", 0}, {}};
  const LaunchPlan plan = composeLaunch(input, tui::Environment({"SHELL=/bin/bash"}), kSettings);
  EXPECT_EQ(plan.line, "Launching agent directly via shell...");
  EXPECT_EQ(plan.program, "/bin/bash");
  ASSERT_EQ(plan.argv.size(), 3u);
  EXPECT_EQ(plan.argv[0], "/bin/bash");
  EXPECT_EQ(plan.argv[1], "-c");
  // What the text does, in its order (the warning first, the agent found on
  // the extended PATH, the fallback to the user's shell without the mark),
  // is shown by real shells running it in shell_run_test. The files were
  // prepared before the exec: no node.
  EXPECT_EQ(plan.argv[2].find("node"), std::string::npos) << plan.argv[2];
}

TEST(Plans, CommandTextForTheShell) {
  LaunchInput input{Start::Shell, {false, "tarnwick", "o1", "shell", "", 0}, {}};
  const LaunchPlan plan = composeLaunch(input, tui::Environment(), kSettings);
  EXPECT_EQ(plan.line, "Dropping into shell...");
  EXPECT_EQ(plan.program, "/usr/bin/zsh");
  EXPECT_EQ(lookup(plan.env, "SHELL"), "/usr/bin/zsh");
  EXPECT_EQ(plan.argv[2].find("WARNING"), std::string::npos);
  const std::string ending = "\"$SHELL\" -i";
  EXPECT_EQ(plan.argv[2].substr(plan.argv[2].size() - ending.size()), ending);
}

// The command text runs in a POSIX shell; the user's shell stays in SHELL
// for what is interactive.
TEST(Plans, ShellThatRunsTheCommandText) {
  for (const auto& [user, runs] : std::vector<std::pair<std::string, std::string>>{
           {"/bin/bash", "/bin/bash"},
           {"/usr/bin/zsh", "/usr/bin/zsh"},
           {"/bin/sh", "/bin/sh"},
           {"/usr/bin/dash", "/usr/bin/dash"},
           {"/usr/bin/ksh", "/usr/bin/ksh"},
           {"/usr/bin/mksh", "/usr/bin/mksh"},
           {"/usr/bin/fish", "/bin/sh"},
           {"/bin/tcsh", "/bin/sh"},
           {"/bin/csh", "/bin/sh"},
           {"/usr/bin/nu", "/bin/sh"},
           {"/usr/bin/xonsh", "/bin/sh"},
           {"/usr/bin/elvish", "/bin/sh"},
           {"/bin/busybox", "/bin/sh"},
           {"/opt/tools/myshell", "/bin/sh"},
           {"/usr/local/bin/zsh-5.9", "/bin/sh"},
       }) {
    EXPECT_EQ(commandShell(user), runs) << user;
    LaunchInput input{Start::Agent, {true, "openai", "o1", "codex", "", 0}, {{"openai", "sk-x"}}};
    const LaunchPlan plan =
        composeLaunch(input, tui::Environment({"SHELL=" + user, "PATH=/usr/bin"}), kSettings);
    EXPECT_EQ(plan.program, runs) << user;
    EXPECT_EQ(plan.argv[0], runs) << user;
    EXPECT_EQ(lookup(plan.env, "SHELL"), user) << user;
  }
}

// Every process of an agent launch carries the launch's mark; a plain
// shell carries none, not even one it inherited.
TEST(Plans, LaunchMark) {
  const store::SessionState session{true, "openai", "o1", "codex", "2026-01-02T03:04:05+01:00",
                                    4242};
  const tui::Environment env({"PATH=/usr/bin", "TARNWICK_LAUNCH=99@2020-01-01T00:00:00Z"});
  const LaunchPlan agent =
      composeLaunch({Start::Agent, session, {{"openai", "sk-x"}}}, env, kSettings);
  EXPECT_EQ(lookup(agent.env, "TARNWICK_LAUNCH"), "4242@2026-01-02T03:04:05+01:00");
  const LaunchPlan shell =
      composeLaunch({Start::Shell, session, {{"openai", "sk-x"}}}, env, kSettings);
  EXPECT_FALSE(lookup(shell.env, "TARNWICK_LAUNCH"));
}

// The PATH prefix is a setting; what is special between double quotes is
// escaped, and without a prefix the PATH the shell received stands alone.
TEST(Plans, PathPrefixFromTheSettings) {
  LaunchInput input{Start::Shell, {false, "openai", "o1", "shell", "", 0}, {}};
  const tui::Environment env({"PATH=/usr/bin:/bin"});
  EXPECT_EQ(composeLaunch(input, env, {"https://router.test", "/opt/a:/opt/$b\"`c"})
                .argv[2]
                .rfind("export PATH=\"/opt/a:/opt/\\$b\\\"\\`c${PATH:+:$PATH}\";", 0),
            0u);
  EXPECT_EQ(composeLaunch(input, env, {"https://router.test", ""})
                .argv[2]
                .rfind("export PATH=\"$PATH\";", 0),
            0u);
  EXPECT_EQ(launchSearchPath(env, {"https://router.test", "/opt/a::/opt/b"}),
            (std::vector<std::string>{"/opt/a", "/opt/b", "/usr/bin", "/bin"}));
  EXPECT_EQ(launchSearchPath(tui::Environment({"PATH="}), {"https://router.test", "/opt/a"}),
            (std::vector<std::string>{"/opt/a", "/usr/local/sbin", "/usr/local/bin", "/usr/sbin",
                                      "/usr/bin", "/sbin", "/bin"}));
}

// The working directory never gets onto the agent's PATH: the inherited
// PATH is appended only when not empty, and an unset or empty PATH is
// handed on as a standard one.
TEST(Plans, PathNeverEndsInTheWorkingDirectory) {
  LaunchInput input{Start::Agent, {true, "openai", "o1", "codex", "", 0}, {{"openai", "sk-x"}}};
  for (const auto& env : {std::vector<std::string>{}, std::vector<std::string>{"PATH="}}) {
    const LaunchPlan plan = composeLaunch(input, tui::Environment(env), kSettings);
    EXPECT_EQ(lookup(plan.env, "PATH"),
              "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
  }
  const LaunchPlan kept = composeLaunch(input, tui::Environment({"PATH=/opt/x"}), kSettings);
  EXPECT_EQ(lookup(kept.env, "PATH"), "/opt/x");
}

// Codex is told on its command line which provider it talks to, where,
// and which variable holds the key (it ignores OPENAI_BASE_URL and signs in
// only through a provider it knows); the key itself never appears. This
// holds over the plain "codex -m" of the route names, which left Codex at
// its own sign-in screen.
TEST(Plans, AgentCommandLines) {
  EXPECT_EQ(
      agentCmdLine({true, "openrouter", "openai/o1", "codex", "", 0}, kSettings),
      "codex -m openai/o1 -c model_provider=openrouter -c "
      "'model_providers.openrouter={name=\"OpenRouter\",base_url=\"https://router.test/api/v1\","
      "env_key=\"OPENROUTER_API_KEY\",wire_api=\"responses\"}'");
  EXPECT_EQ(agentCmdLine({true, "openai", "o3-mini", "codex", "", 0}, kSettings),
            "codex -m o3-mini -c model_provider=openai-api -c "
            "'model_providers.openai-api={name=\"OpenAI\",base_url=\"https://api.openai.com/v1\","
            "env_key=\"OPENAI_API_KEY\",wire_api=\"responses\"}'");
  EXPECT_EQ(agentCmdLine({true, "gemini", "gemini-3-flash-preview", "opencode", "", 0}, kSettings),
            "opencode -m google/gemini-3-flash-preview");
  EXPECT_EQ(agentCmdLine({true, "anthropic", "claude-opus-4.6", "claude", "", 0}, kSettings),
            "claude --model claude-opus-4-6 --permission-mode acceptEdits");
  EXPECT_EQ(agentCmdLine({true, "x", "m", "aider", "", 0}, kSettings), "aider");
  // A text that is not a plain word can never become shell syntax.
  EXPECT_EQ(agentCmdLine({true, "gemini", "o1; rm -rf ~", "opencode", "", 0}, kSettings),
            "opencode -m 'google/o1; rm -rf ~'");
  EXPECT_EQ(agentCmdLine({true, "x", "m", "a'b", "", 0}, kSettings), "'a'\\''b'");
}

// Codex's own folder question (older versions ask at every start in a
// folder they do not know) is answered on its command line for a folder the
// folder rule trusts: the projects table whole, the folder a quoted key
// (Codex splits an override's key at its dots), and never in another shape
// of folder.
TEST(Plans, CodexIsToldTheFolderTheRuleTrusts) {
  const store::SessionState codex{true, "openrouter", "openai/o1", "codex", "", 0};
  const std::string base = agentCmdLine(codex, kSettings);
  const struct {
    const char* folder;
    store::FolderTrust trust;
    std::string added;  // after the provider's words; empty: none
  } cases[] = {
      {"/home/u/work", store::FolderTrust::Trusted,
       " -c 'projects={\"/home/u/work\"={trust_level=\"trusted\"}}'"},
      {"/home/u/my.project v2", store::FolderTrust::Trusted,
       " -c 'projects={\"/home/u/my.project v2\"={trust_level=\"trusted\"}}'"},
      {"/home/u/it's \"q\"", store::FolderTrust::Trusted,
       " -c 'projects={\"/home/u/it'\\''s \\\"q\\\"\"={trust_level=\"trusted\"}}'"},
      {"/home/u/del\x7f", store::FolderTrust::Trusted, ""},
      {"/home/u", store::FolderTrust::HoldsHome, ""},
      {"/srv/shared", store::FolderTrust::Shared, ""},
      {"/gone", store::FolderTrust::Unknown, ""},
  };
  for (const auto& c : cases) {
    LaunchInput input{Start::Agent, codex, {}, {c.folder, c.folder, c.trust}};
    const LaunchPlan plan = composeLaunch(input, tui::Environment({"SHELL=/bin/bash"}), kSettings);
    EXPECT_NE(plan.argv[2].find("TARNWICK_AGENT_LINE=" + shellQuote(base + c.added) + " "),
              std::string::npos)
        << c.folder << "\n"
        << plan.argv[2];
  }
  // Other agents have questions of their own, answered in their files.
  const store::SessionState claude{true,     "openrouter", "anthropic/claude-opus-4.6",
                                   "claude", "",           0};
  EXPECT_EQ(agentCmdLine(claude, kSettings, "/home/u/work"), agentCmdLine(claude, kSettings));
}

struct OpenCodeCase {
  std::string provider;
  std::string model;
  std::string config;
};

void PrintTo(const OpenCodeCase& row, std::ostream* os) {
  testing_support::printFields(os, "provider", row.provider, "model", row.model, "config",
                               row.config);
}

class OpenCodeConfig : public ::testing::TestWithParam<OpenCodeCase> {};

// OpenCode gets the chosen provider as the only one, the chosen model
// declared under it, OpenRouter's base URL from the build setting and, for
// Google, the key's variable: it can neither refuse the model nor fall back
// to another model or vendor. The provider variables stay as they are.
TEST_P(OpenCodeConfig, NamesOnlyTheChosenProviderAndModel) {
  const OpenCodeCase& c = GetParam();
  LaunchInput input{Start::Agent, {true, c.provider, c.model, "opencode", "", 0}, allKeys()};
  const LaunchPlan plan = composeLaunch(
      input, tui::Environment({"PATH=/usr/bin", "TARNWICK_LLM_KEY=sk-or-v1-m"}), kSettings);
  EXPECT_EQ(lookup(plan.env, "OPENCODE_CONFIG_CONTENT"), c.config);
  for (const std::string& secret : {allKeys().at("openrouter"), allKeys().at("gemini")})
    EXPECT_EQ(c.config.find(secret), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenCodeConfig,
    ::testing::Values(
        OpenCodeCase{
            "openrouter", "deepseek/deepseek-r1",
            R"({"enabled_providers":["openrouter"],"provider":{"openrouter":{"options":)"
            R"({"baseURL":"https://router.test/api/v1","apiKey":"{env:OPENROUTER_API_KEY}"},)"
            R"("models":{"deepseek/deepseek-r1":{"status":"active"}}}},)"
            R"("model":"openrouter/deepseek/deepseek-r1","small_model":"openrouter/deepseek/deepseek-r1"})"},
        OpenCodeCase{
            "tarnwick", "haiku-4.5",
            R"({"enabled_providers":["openrouter"],"provider":{"openrouter":{"options":)"
            R"({"baseURL":"https://router.test/api/v1","apiKey":"{env:OPENROUTER_API_KEY}"},)"
            R"("models":{"anthropic/claude-haiku-4.5":{"status":"active"}}}},)"
            R"("model":"openrouter/anthropic/claude-haiku-4.5",)"
            R"("small_model":"openrouter/anthropic/claude-haiku-4.5"})"},
        OpenCodeCase{
            "anthropic", "claude-sonnet-4.6",
            R"({"enabled_providers":["anthropic"],"provider":{"anthropic":{"options":)"
            R"({"apiKey":"{env:ANTHROPIC_API_KEY}"},)"
            R"("models":{"claude-sonnet-4-6":{"status":"active"}}}},"model":"anthropic/claude-sonnet-4-6",)"
            R"("small_model":"anthropic/claude-sonnet-4-6"})"},
        OpenCodeCase{
            "gemini", "gemini-3-flash-preview",
            R"({"enabled_providers":["google"],"provider":{"google":{"options":)"
            R"({"apiKey":"{env:GEMINI_API_KEY}"},"models":{"gemini-3-flash-preview":{"status":"active"}}}},)"
            R"("model":"google/gemini-3-flash-preview","small_model":"google/gemini-3-flash-preview"})"},
        OpenCodeCase{
            "openai", "o1",
            R"({"enabled_providers":["openai"],"provider":{"openai":{"options":)"
            R"({"apiKey":"{env:OPENAI_API_KEY}"},)"
            R"("models":{"o1":{"status":"active"}}}},"model":"openai/o1","small_model":"openai/o1"})"}));

TEST(ApplySettings, ReplacesEveryEntryAddsAndRemoves) {
  const auto env = applySettings({"A=1", "B=2", "A=3", "AB=4"},
                                 {{"A", "x"}, {"C", ""}, {"B", std::nullopt}, {"C", "y"}});
  EXPECT_EQ(env, (std::vector<std::string>{"AB=4", "A=x", "C=y"}));
}

struct TailCase {
  std::map<std::string, std::string> secrets;
  std::string provider;
  std::vector<std::string> env;
  std::string expected;
};

void PrintTo(const TailCase& row, std::ostream* os) {
  testing_support::printFields(os, "secrets", row.secrets, "provider", row.provider, "env", row.env,
                               "expected", row.expected);
}

class KeyTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(KeyTail, FollowsTheRules) {
  EXPECT_EQ(keyTail(GetParam().secrets, GetParam().provider, tui::Environment(GetParam().env)),
            GetParam().expected);
}

const std::string k21 = "a12345678901234567890";  // 21 bytes
const std::string k20 = "12345678901234567890";
const std::string k40 = "xxxxxxxxxxxxxxxxxxxxABCDEFGHIJKLMNOPQRST";

INSTANTIATE_TEST_SUITE_P(
    Table, KeyTail,
    ::testing::Values(TailCase{{{"anthropic", k21}}, "gemini", {}, k20},
                      TailCase{{{"anthropic", k20}, {"openrouter", k40}},
                               "anthropic",
                               {},
                               "ABCDEFGHIJKLMNOPQRST"},
                      TailCase{{{"anthropic", k21}, {"openrouter", k40}}, "openrouter", {}, k20},
                      TailCase{{}, "tarnwick", {"TARNWICK_LLM_KEY=" + k21}, k20},
                      TailCase{{}, "tarnwick", {"TARNWICK_LLM_KEY=" + k20}, ""},
                      TailCase{{}, "openai", {"TARNWICK_LLM_KEY=" + k21}, ""},
                      TailCase{{{"openai", k40}}, "openai", {}, ""},
                      TailCase{{{"anthropic", "é" + k20}}, "x", {}, k20}));

}  // namespace
}  // namespace launch

namespace launch {
namespace {

// Claude Code's folder question is answered only when Claude Code starts,
// in a folder that is the user's alone.
TEST(FolderTrust, OnlyClaudeCodeInAFolderOfTheUsersOwn) {
  const struct {
    const char* name;
    Start start;
    const char* agent;
    store::FolderTrust trust;
    bool trusted;
  } cases[] = {
      {"claude in the user's folder", Start::Agent, "claude", store::FolderTrust::Trusted, true},
      {"claude in the home", Start::Agent, "claude", store::FolderTrust::HoldsHome, false},
      {"claude in a shared folder", Start::Agent, "claude", store::FolderTrust::Shared, false},
      {"claude where nothing is known", Start::Agent, "claude", store::FolderTrust::Unknown, false},
      {"codex", Start::Agent, "codex", store::FolderTrust::Trusted, false},
      {"a plain shell", Start::Shell, "shell", store::FolderTrust::Trusted, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LaunchInput input{
        c.start,
        {c.start == Start::Agent, "anthropic", "claude-sonnet-4-6", c.agent, "", 0},
        {{"anthropic", kAntKey}},
        {"/srv/app", "/srv/app", c.trust},
        "/home/user"};
    const std::vector<FileEdit> files = agentFiles(input, tui::Environment({"PATH=/bin"}));
    ASSERT_EQ(files.size(), 2u);
    const std::optional<std::string> state = files[1].edit(std::nullopt);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->find("\"projects\": {\n    \"/srv/app\": {\n      "
                          "\"hasTrustDialogAccepted\": true") != std::string::npos,
              c.trusted)
        << *state;
    // The key Claude Code would be handed is approved, whatever starts.
    EXPECT_NE(state->find("\"approved\": [\n      \"" + kTail + "\""), std::string::npos) << *state;
  }
}

// A row a later developer adds may have no install command: then no
// install text at all, not a dangling "Install it with:".
TEST(Fallback, WithoutAnInstallCommandNamesNone) {
  const testing_support::DetachedResult result = testing_support::runDetached(
      {"/bin/sh", "-c", agentCommand("tarnwick-no-such-agent", {"tarnwick-no-such-agent", "", 0})},
      {"PATH=/nonexistent", "SHELL=/bin/true"}, std::chrono::seconds(30));
  EXPECT_NE(
      result.output.find("⚠️  Failed to start agent: \"tarnwick-no-such-agent\" (Maybe not "
                         "installed?)\nDropping to shell...\n"),
      std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("Install"), std::string::npos) << result.output;
}

// SHELL unset or empty: zsh where it can run, else the user's login shell,
// else /bin/sh; never a shell that cannot start.
TEST(DefaultShell, ZshThenTheLoginShellThenSh) {
  const struct {
    const char* name;
    std::vector<std::string> runnable;
    const char* loginShell;
    const char* expected;
  } cases[] = {
      {"zsh installed", {"/usr/bin/zsh", "/bin/bash"}, "/bin/bash", "/usr/bin/zsh"},
      {"no zsh", {"/bin/bash"}, "/bin/bash", "/bin/bash"},
      {"no zsh, login shell gone", {}, "/usr/bin/fish", "/bin/sh"},
      {"no zsh, login shell relative", {"bash"}, "bash", "/bin/sh"},
      {"no zsh, no entry", {}, "", "/bin/sh"},
  };
  for (const auto& c : cases) {
    const auto canRun = [&c](const std::string& path) {
      return std::find(c.runnable.begin(), c.runnable.end(), path) != c.runnable.end();
    };
    EXPECT_EQ(defaultShell(canRun, c.loginShell), c.expected) << c.name;
  }
  // The launch runs it and hands it on as SHELL.
  LaunchSettings settings = kSettings;
  settings.defaultShell = "/bin/bash";
  const LaunchPlan plan = composeLaunch({Start::Shell, {false, "openai", "o1", "shell", "", 0}, {}},
                                        tui::Environment({"PATH=/bin"}), settings);
  EXPECT_EQ(plan.program, "/bin/bash");
  EXPECT_EQ(lookup(plan.env, "SHELL"), "/bin/bash");
}

}  // namespace
}  // namespace launch
