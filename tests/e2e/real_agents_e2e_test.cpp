// Every path the wizard offers lands at a working agent: the real Claude
// Code, Codex CLI and OpenCode from npm, launched through the wizard offline
// in a network namespace whose only endpoint is a local stand-in for
// OpenRouter (the program is built with its base URL pointed there). Each
// agent must open at its prompt with no sign-in, onboarding or key
// question, and a prompt sent must reach the chosen endpoint with the
// chosen provider's key and the endpoint's id of the chosen model.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "agents.hpp"
#include "catalogue/catalogue.hpp"
#include "e2e_fixture.hpp"
#include "launch/launch_plan.hpp"
#include "launch/route_names.hpp"
#include "store/store.hpp"

namespace {

using namespace testing_support;

const std::string kOpenRouterKey = fullKey("sk-or-v1-real-agents-openrouter-");
const std::string kManagedKey = "sk-or-v1-real-agents-managed-0123456789";

struct AgentPath {
  const char* name;
  const char* provider;  // chosen by id, model by name, agent by id
  const char* model;
  const char* agent;
  const char* shown;             // how the agent shows the chosen model ("a|b": either);
                                 // OpenCode in its status line, not in a passing notice
  const char* routeId;           // the model id the stand-in must see; empty: direct
  const char* key;               // the bearer token it must see
  const char* typedKey = "";     // typed over the stored key in the key step
  const char* keyVariable = "";  // where the agent's processes must hold it whole
};

// An OpenAI project key as OpenAI issues them: 164 characters.
const std::string kProjectKey = [] {
  std::string body;
  for (int i = 0; i < 74; ++i)
    body += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"[i * 7 % 64];
  return "sk-proj-" + body + "T3BlbkFJ" + body;
}();

// A failing path is named by its name, not its bytes.
void PrintTo(const AgentPath& path, std::ostream* out) {
  *out << path.name;
}

// The entries of a NUL-separated list, as /proc/<pid>/environ holds them.
std::vector<std::string> splitNul(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\0', start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return out;
}

// Whether the screen holds one of the texts of "a|b|...".
bool showsAny(const std::string& screen, std::string_view texts) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = texts.find('|', start);
    if (screen.find(texts.substr(start, bar - start)) != std::string::npos)
      return true;
    if (bar == std::string_view::npos)
      return false;
    start = bar + 1;
  }
}

// Texts that must never show: a sign-in, onboarding, key or folder
// question, or a refused or missing key or model.
constexpr const char* kForbidden[] = {"Sign in with ChatGPT",
                                      "Do you trust the contents of this directory",
                                      "Choose the text style",
                                      "Do you want to use this API key",
                                      "No, exit",
                                      "is not valid",
                                      "API key is missing",
                                      "Missing API key",
                                      "Invalid API key"};

class RealAgents : public ProgramTest, public ::testing::WithParamInterface<AgentPath> {
 protected:
  void SetUp() override {
    std::string why;
    bin_ = agentsForNamespaceTest(why);
    if (!bin_)
      GTEST_SKIP() << why;
  }
  void TearDown() override {
    if (pty_)
      endLaunch(*pty_);  // whatever the agent started goes with it
  }

  // Walks to `path`, waits for the agent's prompt with its model, checks
  // who holds the key, and sends a line that must reach the path's
  // endpoint (or fail offline for a direct provider).
  void openAtThePromptAndReachTheEndpoint(const AgentPath& path);

  // The screen, remembering the first forbidden text it ever showed: a
  // refusal can show for a few seconds only (OpenCode's "Model … is not
  // valid" goes away as it switches to another model).
  std::string look() {
    std::string screen = pty_->screenText();
    if (forbiddenSeen_.empty()) {
      for (const char* text : kForbidden) {
        if (screen.find(text) != std::string::npos)
          forbiddenSeen_ = std::string(text) + " in\n" + screen;
      }
    }
    return screen;
  }

  // Writes a key and waits for what it leads to.
  void step(std::string_view key, std::string_view then) {
    pty_->write(key);
    ASSERT_TRUE(pty_->waitForText(then)) << then << "\n" << pty_->screenText();
  }
  // The row of `rows` whose `field` is `id`; a missing one fails the test.
  template <typename Rows, typename Field>
  static int rowOf(const Rows& rows, Field field, std::string_view id) {
    int row = 0;
    for (const auto& r : rows) {
      if (std::invoke(field, r) == id)
        return row;
      ++row;
    }
    ADD_FAILURE() << "no row " << id;
    return 0;
  }
  void down(int rows, std::string_view focused) {
    for (int i = 0; i < rows; ++i)
      pty_->write(kDown);
    ASSERT_TRUE(pty_->waitForText(focused)) << focused << "\n" << pty_->screenText();
  }

  // The program in the network namespace with the stand-in for OpenRouter,
  // every provider's key stored, walked through the wizard to `path` and
  // confirmed.
  void launchThroughTheWizard(const AgentPath& path, std::vector<std::string> extraEnv = {}) {
    writeFile(configDir() / "secrets.json", "{\n  \"anthropic\": \"" +
                                                fullKey("sk-ant-api03-real-agents-") +
                                                "\",\n"
                                                "  \"gemini\": \"" +
                                                fullKey("AIzaRealAgents") +
                                                "\",\n"
                                                "  \"openai\": \"" +
                                                fullKey("sk-proj-real-agents-") +
                                                "\",\n"
                                                "  \"openrouter\": \"" +
                                                kOpenRouterKey + "\"\n}");
    const std::string script = "ip link set lo up; /usr/bin/node '" +
                               std::string(TARNWICK_STUB_SCRIPT) + "' " + TARNWICK_STUB_PORT +
                               " '" + (log_.path() / "requests").string() + "' & exec '" +
                               TARNWICK_STUB_BINARY + "'";
    PtyOptions options;
    options.argv = {"/usr/bin/unshare", "-n", "/bin/bash", "-c", script};
    options.env = environment();
    // Claude Code needs no node, nor does the launch that prepares its
    // files: it runs on a machine without one.
    if (std::string_view(path.agent) == "claude") {
      std::replace_if(
          options.env.begin(), options.env.end(),
          [](const std::string& entry) { return entry.rfind("PATH=", 0) == 0; },
          "PATH=" + bin_->string() + ":" + withoutNode());
    }
    options.env.insert(options.env.end(), extraEnv.begin(), extraEnv.end());
    options.workingDirectory = work_.str();
    options.columns = 130;
    options.rows = 45;
    pty_ = std::make_unique<PtySession>(options);

    ASSERT_TRUE(pty_->waitForText("Step 1: Choose Provider")) << pty_->screenText();
    const catalogue::Provider* provider = catalogue::findProvider(path.provider);
    ASSERT_NE(provider, nullptr) << path.provider;
    down(rowOf(catalogue::providers(), &catalogue::Provider::ID, path.provider), "●  ");
    if (!provider->NeedsKey) {
      step(kEnter, "Step 2: Choose Model");
    } else {
      step(kEnter, "Press Enter to use existing key");
      if (*path.typedKey != '\0')
        pty_->write(path.typedKey);  // replaces the stored key, typed
      step(kEnter, "Step 2: Choose Model");
    }
    down(rowOf(provider->Models, std::identity{}, path.model), "●  ");
    step(kEnter, "Step 3: Choose Agent");
    // The agents the wizard lists for the model: the provider's that fit it.
    std::vector<std::string> offered;
    for (catalogue::AgentId id : provider->Agents) {
      if (catalogue::isAgentCompatibleWithModel(catalogue::agent(id), path.model))
        offered.push_back(catalogue::agent(id).ID);
    }
    down(rowOf(offered, std::identity{}, path.agent), "●  ");
    step(kEnter, "Ready to Launch");
    pty_->write(kEnter);
  }

  std::vector<std::string> environment() const {
    return {"HOME=" + home_.str(), "TERM=xterm-256color", "SHELL=/bin/bash",
            "TARNWICK_LLM_KEY=" + kManagedKey,
            "PATH=" + pathFront_ + bin_->string() + ":/usr/bin:/bin"};
  }

  // At the agent's prompt, with the chosen model shown: the agent is ready
  // for keys. The launch's folder is a fresh one of the user's own: Claude
  // Code's folder question was answered by the launch and must not come.
  bool atPrompt(const AgentPath& path) {
    const std::string agent = path.agent;
    const std::string prompt = agent == "claude"  ? "accept edits on"
                               : agent == "codex" ? codexPrompt_
                                                  : "Ask anything";
    return pty_->waitUntil(
        [&] {
          const std::string screen = look();
          if (!forbiddenSeen_.empty())
            return true;
          return screen.find(prompt) != std::string::npos && showsAny(screen, path.shown);
        },
        std::chrono::seconds(60));
  }

  std::string stubLog() const { return readFile(log_.path() / "requests").value_or(""); }

  // A folder of every program of /usr/bin but node, made once.
  std::string withoutNode() {
    if (std::filesystem::is_empty(tools_.path())) {
      for (const auto& entry : std::filesystem::directory_iterator("/usr/bin")) {
        const std::string name = entry.path().filename();
        if (name != "node" && name != "nodejs")
          std::filesystem::create_symlink(entry.path(), tools_.path() / name);
      }
    }
    return tools_.str();
  }

  std::optional<std::filesystem::path> bin_;
  std::string pathFront_;  // folders on PATH before the pinned agents'
  std::string codexPrompt_ = "Ask Codex to do anything";
  TempDir log_;
  TempDir work_;
  TempDir tools_;
  std::unique_ptr<PtySession> pty_;
  std::string forbiddenSeen_;
};

TEST_P(RealAgents, OpenAtThePromptAndReachTheChosenEndpoint) {
  openAtThePromptAndReachTheEndpoint(GetParam());
}

void RealAgents::openAtThePromptAndReachTheEndpoint(const AgentPath& path) {
  launchThroughTheWizard(path);
  if (HasFatalFailure())
    return;
  const bool prompt = atPrompt(path);
  ASSERT_EQ(forbiddenSeen_, "") << path.name;
  ASSERT_TRUE(prompt) << path.name << "\n" << pty_->screenText();
  if (*path.keyVariable != '\0') {
    // Every process of the agent that holds the key holds it whole.
    const std::string wanted = std::string(path.keyVariable) + "=" + path.typedKey;
    int holding = 0;
    for (pid_t pid : descendantsOf(pty_->pid())) {
      const auto environ = readFile("/proc/" + std::to_string(pid) + "/environ");
      if (!environ)
        continue;
      for (const std::string& entry : splitNul(*environ)) {
        if (entry.rfind(std::string(path.keyVariable) + "=", 0) != 0)
          continue;
        EXPECT_EQ(entry.size(), wanted.size()) << path.name;
        EXPECT_EQ(entry, wanted) << path.name;
        ++holding;
      }
    }
    EXPECT_GT(holding, 0) << path.name;
  }

  // A word that shows nowhere else, as a bracketed paste (characters typed
  // faster than a person types are taken for a paste, and an enter right
  // after them for a line inside it), then enter on its own.
  pty_->write("\x1b[200~zqxprobe\x1b[201~");
  ASSERT_TRUE(pty_->waitUntil([&] { return look().find("zqxprobe") != std::string::npos; }))
      << pty_->screenText();
  pty_->write(kEnter);
  if (*path.routeId != '\0') {
    const std::string model = std::string("\"model\":\"") + path.routeId + "\"";
    EXPECT_TRUE(pty_->waitUntil(
        [&] {
          look();
          return stubLog().find(model) != std::string::npos;
        },
        std::chrono::seconds(60)))
        << path.name << ": " << stubLog() << "\n"
        << pty_->screenText();
    const std::string log = stubLog();
    for (const std::string& line : splitLines(log)) {
      if (line.empty())
        continue;
      EXPECT_NE(line.find("\"url\":\"/api/"), std::string::npos) << line;
      // Every request with a body carries the chosen provider's key (Claude
      // Code's connectivity probe, a HEAD, carries none).
      if (line.find("\"method\":\"POST\"") != std::string::npos) {
        EXPECT_NE(line.find(std::string("\"auth\":\"Bearer ") + path.key + "\""), std::string::npos)
            << line;
      }
    }
  } else {
    // Offline, a direct provider cannot be reached: the agent says so, and
    // nothing reaches the stand-in.
    EXPECT_TRUE(pty_->waitUntil(
        [&] {
          const std::string screen = look();
          for (const char* sign : {"EAI_AGAIN", "getaddrinfo", "onnect", "etrying", "rror"}) {
            if (screen.find(sign) != std::string::npos)
              return true;
          }
          return false;
        },
        std::chrono::seconds(60)))
        << path.name << "\n"
        << pty_->screenText();
    EXPECT_EQ(stubLog(), "") << path.name;
  }
  look();
  EXPECT_EQ(forbiddenSeen_, "") << path.name;
}

INSTANTIATE_TEST_SUITE_P(
    EveryPath, RealAgents,
    ::testing::Values(
        AgentPath{"openrouter_claude", "openrouter", "anthropic/claude-sonnet-4.6", "claude",
                  "Sonnet 4.6", "anthropic/claude-sonnet-4.6", kOpenRouterKey.c_str()},
        AgentPath{"openrouter_opencode", "openrouter", "deepseek/deepseek-r1", "opencode",
                  "Build · deepseek/deepseek-r1", "deepseek/deepseek-r1", kOpenRouterKey.c_str()},
        AgentPath{"openrouter_codex", "openrouter", "openai/o3-mini", "codex", "openai/o3-mini",
                  "openai/o3-mini", kOpenRouterKey.c_str()},
        AgentPath{"anthropic_claude", "anthropic", "claude-sonnet-4.6", "claude", "Sonnet 4.6", "",
                  ""},
        AgentPath{"anthropic_opencode", "anthropic", "claude-sonnet-4.6", "opencode",
                  "Build · Claude Sonnet 4.6", "", ""},
        AgentPath{"gemini_opencode", "gemini", "gemini-3.1-pro-preview", "opencode",
                  "Build · Gemini 3.1 Pro Preview", "", ""},
        AgentPath{"openai_opencode", "openai", "o3-mini", "opencode", "Build · o3-mini", "", ""},
        AgentPath{"openai_codex", "openai", "gpt-5.3-codex", "codex", "gpt-5.3-codex", "", ""},
        AgentPath{"openai_codex_project_key", "openai", "gpt-5.3-codex", "codex", "gpt-5.3-codex",
                  "", "", kProjectKey.c_str(), "OPENAI_API_KEY"},
        AgentPath{"managed_claude", "tarnwick", "haiku-4.5", "claude", "Haiku 4.5",
                  "anthropic/claude-haiku-4.5", kManagedKey.c_str()},
        AgentPath{"managed_opencode", "tarnwick", "kimi-k2.5", "opencode", "Build · Kimi K2.5",
                  "moonshotai/kimi-k2.5", kManagedKey.c_str()},
        AgentPath{"managed_codex", "tarnwick", "o4-mini", "codex", "openai/o4-mini",
                  "openai/o4-mini", kManagedKey.c_str()}),
    [](const auto& info) { return std::string(info.param.name); });

// Codex of half a year ago asks at every start whether to trust a folder it
// does not know: the launch tells it the user's own folder on its command
// line, so that it too opens at its prompt on every path.
class OlderCodex : public RealAgents {
 protected:
  void SetUp() override {
    RealAgents::SetUp();
    if (IsSkipped())
      return;
    std::string why;
    const auto older = installPackages(kOlderCodexPackage, {"codex"}, why);
    if (!older)
      GTEST_SKIP() << why;
    pathFront_ = older->string() + ":";
    codexPrompt_ = "default · ";  // its status line under the composer
  }
};

TEST_P(OlderCodex, OpensAtThePromptAndReachesTheChosenEndpoint) {
  openAtThePromptAndReachTheEndpoint(GetParam());
  const std::string version = runDetached({"/bin/sh", "-c", "exec codex --version"},
                                          {"PATH=" + pathFront_ + "/usr/bin:/bin"})
                                  .output;
  EXPECT_NE(version.find("0.140.0"), std::string::npos) << version;
}

INSTANTIATE_TEST_SUITE_P(
    Codex0140, OlderCodex,
    ::testing::Values(AgentPath{"openrouter_codex", "openrouter", "openai/o3-mini", "codex",
                                "openai/o3-mini", "openai/o3-mini", kOpenRouterKey.c_str()},
                      // A direct provider with a model this Codex offers no newer
                      // one for (with gpt-5.3-codex it asks whether to try
                      // GPT-5.4 instead: its own question about the model).
                      AgentPath{"openai_codex", "openai", "o4-mini", "codex", "o4-mini", "", ""},
                      AgentPath{"managed_codex", "tarnwick", "o4-mini", "codex", "openai/o4-mini",
                                "openai/o4-mini", kManagedKey.c_str()}),
    [](const auto& info) { return std::string(info.param.name); });

// Launched from a remote session, so that it outlives the connection, the
// agent survives the hang-up of its terminal (a dropped SSH link), and a
// fresh start attaches back to it in one enter: its prompt is there again.
class DurableAgents : public RealAgents {
 protected:
  void TearDown() override {
    RealAgents::TearDown();
    // The agent lives in the program's own tmux server, outside the
    // terminal's processes: it goes with the server.
    store::SessionState launch;
    if (store::loadState(configDir().string(), launch) && launch.PID > 1) {
      for (pid_t pid : descendantsOf(static_cast<pid_t>(launch.PID)))
        kill(pid, SIGKILL);
    }
    std::error_code ignored;
    for (const auto& socket : std::filesystem::directory_iterator(configDir() / "tmux", ignored))
      runDetached({"/usr/bin/tmux", "-S", socket.path().string(), "kill-server"}, {});
  }
};

TEST_P(DurableAgents, ThePromptIsBackAfterAHangUp) {
  const AgentPath& path = GetParam();
  launchThroughTheWizard(path, {"SSH_CONNECTION=192.0.2.7 50022 192.0.2.1 22"});
  if (HasFatalFailure())
    return;
  bool prompt = atPrompt(path);
  ASSERT_EQ(forbiddenSeen_, "") << path.name;
  ASSERT_TRUE(prompt) << path.name << "\n" << pty_->screenText();
  store::SessionState launch;
  ASSERT_TRUE(store::loadState(configDir().string(), launch));
  ASSERT_EQ(launch.TmuxSession, std::string("tarnwick-") + path.agent);

  pty_->closeTerminal();
  ASSERT_TRUE(pty_->waitExit());
  ASSERT_FALSE(processGone(static_cast<pid_t>(launch.PID)));
  PtyOptions options;
  options.argv = {TARNWICK_STUB_BINARY};
  options.env = environment();
  options.columns = 130;
  options.rows = 45;
  pty_ = std::make_unique<PtySession>(options);
  ASSERT_TRUE(pty_->waitForText(std::string("► Attach to ") + path.agent)) << pty_->screenText();
  pty_->write(kEnter);
  prompt = atPrompt(path);
  ASSERT_EQ(forbiddenSeen_, "") << path.name;
  EXPECT_TRUE(prompt) << path.name << "\n" << pty_->screenText();
  // Drawn as outside tmux: its glyphs, not the "_" tmux draws for what it
  // takes the terminal cannot show (the locale here names no UTF-8).
  const std::string glyphs =
      std::string(path.agent) == "claude" ? "⏵⏵ accept edits on" : "› Ask Codex to do anything";
  EXPECT_NE(pty_->screenText().find(glyphs), std::string::npos) << pty_->screenText();
}

INSTANTIATE_TEST_SUITE_P(
    Durable, DurableAgents,
    ::testing::Values(AgentPath{"openrouter_claude", "openrouter", "anthropic/claude-sonnet-4.6",
                                "claude", "Sonnet 4.6", "anthropic/claude-sonnet-4.6",
                                kOpenRouterKey.c_str()},
                      AgentPath{"managed_codex", "tarnwick", "o4-mini", "codex", "openai/o4-mini",
                                "openai/o4-mini", kManagedKey.c_str()}),
    [](const auto& info) { return std::string(info.param.name); });

// `opencode models <provider> --verbose`: each model as its route on a line
// of its own, followed by its description as a JSON object.
struct Listing {
  std::vector<std::string> routes;          // in the order listed
  std::map<std::string, std::string> body;  // each route's description text
};

Listing parseListing(const std::string& output) {
  Listing out;
  for (const std::string& line : splitLines(output)) {
    if (!line.empty() && line[0] != '{' && line[0] != '}' && line[0] != ' ') {
      out.routes.push_back(line);
    } else if (!out.routes.empty()) {
      out.body[out.routes.back()] += line + "\n";
    }
  }
  return out;
}

// What is wrong with `route` in OpenCode's listing, as a short text that
// names the route and shows only the listing's lines around where the
// route belongs (and where a cut listing ends); nothing when the route is
// listed, active and whole. `known` says whether OpenCode's registry is
// expected to know the id (a non-zero context limit).
std::optional<std::string> routeProblem(const std::string& route, const std::string& output,
                                        bool known) {
  const Listing listing = parseListing(output);
  const auto at = std::find(listing.routes.begin(), listing.routes.end(), route);
  if (at == listing.routes.end()) {
    // The routes listed nearest to where this one would stand.
    std::vector<std::string> sorted = listing.routes;
    std::sort(sorted.begin(), sorted.end());
    const auto place = std::lower_bound(sorted.begin(), sorted.end(), route);
    std::string around;
    for (auto it = place - std::min<std::ptrdiff_t>(2, place - sorted.begin());
         it != sorted.end() && it < place + 2; ++it)
      around += "  " + *it + "\n";
    const std::vector<std::string> lines = splitLines(output);
    std::string last = lines.empty() ? "" : lines.back();
    if (lines.size() > 1 && last.empty())
      last = lines[lines.size() - 2];
    return route + " is not listed (" + std::to_string(listing.routes.size()) + " routes in " +
           std::to_string(output.size()) + " bytes). Listed around where it belongs:\n" + around +
           "The listing's last line: " + last.substr(0, 120);
  }
  const nlohmann::json model = nlohmann::json::parse(listing.body.at(route), nullptr, false);
  if (!model.is_object())
    return route + " is listed, but its description is not whole JSON (the listing is cut?)";
  if (model.value("status", "") != "active")
    return route + " is listed with status \"" + model.value("status", "") + "\", not active";
  const auto limit = model.find("limit");
  const bool hasContext =
      limit != model.end() && limit->is_object() && limit->value("context", 0) > 0;
  if (hasContext != known)
    return route + (known ? " has no context limit: OpenCode's registry does not know it"
                          : " is now known to OpenCode's registry: take it off the list of "
                            "unknown routes");
  return std::nullopt;
}

// Routes whose ids the pinned OpenCode's registry does not list under their
// provider (its copy of models.dev no longer carries them there; the ids are
// the ones its other entries name as canonical). OpenCode takes them from
// the declaration alone: no context limit known, its default of 32,000
// output tokens asked for.
const std::set<std::string> kUnknownToOpenCode = {
    "openrouter/deepseek/deepseek-r1", "openrouter/qwen/qwen3-max-thinking",
    "anthropic/claude-3-7-sonnet-20250219", "openai/gpt-5.2-chat-latest"};

// Every OpenCode route the wizard offers, against the pinned OpenCode's own
// model registry: with the launch's inline configuration OpenCode lists the
// route as active, and its registry knows the id (a model it does not know
// is listed too, from the declaration alone, with no context limit: a
// misspelt id would only fail at the vendor). One run per OpenCode provider,
// offline, with the declarations of all its routes merged into the launch's
// configuration.
TEST(OpenCodeRoutes, EveryRouteIsInThePinnedOpenCodesRegistry) {
  std::string why;
  const auto bin = agentsForNamespaceTest(why);
  if (!bin)
    GTEST_SKIP() << why;

  std::map<std::string, nlohmann::json> configs;  // by OpenCode's provider
  std::map<std::string, std::vector<std::string>> routes;
  // Where OpenCode reads an inline configuration.
  constexpr std::string_view kOpenCodeConfig = "OPENCODE_CONFIG_CONTENT";
  const catalogue::AgentInfo& openCode = catalogue::agent(catalogue::AgentId::OpenCode);
  for (const catalogue::Provider& p : catalogue::providers()) {
    if (std::find(p.Agents.begin(), p.Agents.end(), openCode.kind) == p.Agents.end())
      continue;
    for (const std::string& model : p.Models) {
      if (!catalogue::isAgentCompatibleWithModel(openCode, model))
        continue;
      const std::string route = launch::agentModelName(openCode.ID, p.ID, model);
      const launch::LaunchPlan plan = launch::composeLaunch(
          {launch::Start::Agent, {true, p.ID, model, openCode.ID, "", 0}, {}},
          tui::Environment({"PATH=/usr/bin:/bin"}), {"http://127.0.0.1:1", ""});
      const tui::Environment handed(plan.env);
      const auto text = handed.get(kOpenCodeConfig);
      ASSERT_TRUE(text) << p.ID << " " << model;
      const nlohmann::json config = nlohmann::json::parse(*text);
      EXPECT_EQ(config["model"], route);
      const std::string vendor = route.substr(0, route.find('/'));
      nlohmann::json& merged = configs[vendor];
      if (merged.is_null())
        merged = config;
      else
        merged["provider"][vendor]["models"].update(config["provider"][vendor]["models"]);
      routes[vendor].push_back(route);
    }
  }
  ASSERT_FALSE(routes.empty());

  // The runs in parallel, each with a HOME of its own (OpenCode keeps a
  // database there) and every provider's key. Each listing goes to a
  // regular file, read when OpenCode has ended: on a pipe, OpenCode can end
  // before all it wrote was taken.
  std::vector<TempDir> homes(configs.size());
  std::map<std::string, std::future<DetachedResult>> runs;
  std::map<std::string, std::string> listingFiles;
  std::size_t next = 0;
  for (const auto& [vendor, config] : configs) {
    const TempDir& home = homes[next++];
    listingFiles[vendor] = (home.path() / "listing").string();
    std::vector<std::string> argv = {"/usr/bin/unshare", "-n",   (*bin / "opencode").string(),
                                     "models",           vendor, "--verbose"};
    std::vector<std::string> env = {"HOME=" + home.str(),
                                    "PATH=/usr/bin:/bin:" + bin->string(),
                                    "OPENROUTER_API_KEY=sk-or-v1-x",
                                    "ANTHROPIC_API_KEY=sk-ant-x",
                                    "GEMINI_API_KEY=AIzaX",
                                    "OPENAI_API_KEY=sk-x",
                                    std::string(kOpenCodeConfig) + "=" + config.dump()};
    runs[vendor] = std::async(std::launch::async, [argv, env, file = listingFiles[vendor]] {
      return runDetached(argv, env, std::chrono::seconds(300), file);
    });
  }
  for (auto& [vendor, run] : runs) {
    const DetachedResult result = run.get();
    ASSERT_FALSE(result.timedOut) << "opencode models " << vendor << " did not end";
    EXPECT_TRUE(result.status.exited && result.status.code == 0)
        << "opencode models " << vendor << " failed: status " << result.status.code << ", signal "
        << result.status.signal;
    for (const std::string& route : routes[vendor]) {
      if (auto problem = routeProblem(route, result.output, !kUnknownToOpenCode.contains(route)))
        ADD_FAILURE() << *problem;
    }
  }

  // A listing cut short (the file truncated, as a cut output would be) is
  // caught, and said in a few lines that name the route.
  const auto& [vendor, file] = *listingFiles.begin();
  const auto whole = readFile(file);
  ASSERT_TRUE(whole);
  std::filesystem::resize_file(file, whole->size() / 2);
  const auto cut = readFile(file);
  ASSERT_TRUE(cut);
  int caught = 0;
  for (const std::string& route : routes[vendor]) {
    const auto problem = routeProblem(route, *cut, !kUnknownToOpenCode.contains(route));
    if (!problem)
      continue;
    ++caught;
    EXPECT_NE(problem->find(route), std::string::npos) << *problem;
    EXPECT_LE(splitLines(*problem).size(), 8u) << *problem;
  }
  EXPECT_GT(caught, 0) << "a listing cut in half passed for every " << vendor << " route";
}

}  // namespace

// Without root or the agents from npm nothing here can run: the program
// says why and ends with the status ctest reports as a skip, so a machine
// without them never passes this layer silently.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string why;
  if (!testing_support::agentsForNamespaceTest(why)) {
    std::printf("real agents: skipped: %s\n", why.c_str());
    return 77;
  }
  return RUN_ALL_TESTS();
}
