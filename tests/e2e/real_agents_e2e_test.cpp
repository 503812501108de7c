// Every path the wizard offers lands at a working agent: the real Claude
// Code, Codex CLI and OpenCode from npm, launched through the wizard offline
// in a network namespace whose only endpoint is a local stand-in for
// OpenRouter (the program is built with its base URL pointed there). Each
// agent must open at its prompt with no sign-in, onboarding or key
// question, and a prompt sent must reach the chosen endpoint with the
// chosen provider's key and the endpoint's id of the chosen model.
#include <gtest/gtest.h>
#include <signal.h>

#include "agents.hpp"
#include "e2e_fixture.hpp"

namespace {

using namespace testing_support;

const std::string kOpenRouterKey = "sk-or-v1-real-agents-openrouter-0123456789";
const std::string kManagedKey = "sk-or-v1-real-agents-managed-0123456789";

struct AgentPath {
  const char* name;
  int providerRow;  // rows below the first provider, model and agent
  int modelRow;
  int agentRow;
  const char* agent;
  const char* shown;    // how the agent shows the chosen model ("a|b": either)
  const char* routeId;  // the model id the stand-in must see; empty: direct
  const char* key;      // the bearer token it must see
};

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

// Texts that must never show: a sign-in, onboarding or key question, or a
// refused or missing key or model.
constexpr const char* kForbidden[] = {
    "Sign in with ChatGPT", "Choose the text style", "Do you want to use this API key",
    "is not valid",         "API key is missing",    "Missing API key",
    "Invalid API key"};

class RealAgents : public ProgramTest, public ::testing::WithParamInterface<AgentPath> {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "a network namespace needs root";
    std::string why;
    bin_ = installAgents(why);
    if (!bin_)
      GTEST_SKIP() << why;
  }
  void TearDown() override {
    if (pty_) {
      // Whatever the agent started goes with it.
      for (pid_t pid : descendantsOf(pty_->pid()))
        kill(pid, SIGKILL);
      kill(pty_->pid(), SIGKILL);
      pty_->waitExit();
    }
  }

  // Writes a key and waits for what it leads to.
  void step(std::string_view key, std::string_view then) {
    pty_->write(key);
    ASSERT_TRUE(pty_->waitForText(then)) << then << "\n" << pty_->screenText();
  }
  void down(int rows, std::string_view focused) {
    for (int i = 0; i < rows; ++i)
      pty_->write(kDown);
    ASSERT_TRUE(pty_->waitForText(focused)) << focused << "\n" << pty_->screenText();
  }

  std::string stubLog() const { return readFile(log_.path() / "requests").value_or(""); }

  std::optional<std::filesystem::path> bin_;
  TempDir log_;
  TempDir work_;
  std::unique_ptr<PtySession> pty_;
};

TEST_P(RealAgents, OpenAtThePromptAndReachTheChosenEndpoint) {
  const AgentPath& path = GetParam();
  writeFile(configDir() / "secrets.json",
            "{\n  \"anthropic\": \"sk-ant-api03-real-agents-0123456789\",\n"
            "  \"gemini\": \"AIzaRealAgents0123456789\",\n"
            "  \"openai\": \"sk-proj-real-agents-0123456789\",\n"
            "  \"openrouter\": \"" +
                kOpenRouterKey + "\"\n}");
  const std::string script =
      "ip link set lo up; node '" + std::string(TARNWICK_STUB_SCRIPT) + "' " + TARNWICK_STUB_PORT +
      " '" + (log_.path() / "requests").string() + "' & exec '" + TARNWICK_STUB_BINARY + "'";
  PtyOptions options;
  options.argv = {"/usr/bin/unshare", "-n", "/bin/bash", "-c", script};
  options.env = {"HOME=" + home_.str(), "TERM=xterm-256color", "SHELL=/bin/bash",
                 "TARNWICK_LLM_KEY=" + kManagedKey, "PATH=/usr/bin:/bin:" + bin_->string()};
  options.workingDirectory = work_.str();
  options.columns = 130;
  options.rows = 45;
  pty_ = std::make_unique<PtySession>(options);

  ASSERT_TRUE(pty_->waitForText("Step 1: Choose Provider")) << pty_->screenText();
  down(path.providerRow, "●  ");
  if (path.providerRow == 4) {
    step(kEnter, "Step 2: Choose Model");
  } else {
    step(kEnter, "Press Enter to use existing key");
    step(kEnter, "Step 2: Choose Model");
  }
  down(path.modelRow, "●  ");
  step(kEnter, "Step 3: Choose Agent");
  down(path.agentRow, "●  ");
  step(kEnter, "Ready to Launch");
  pty_->write(kEnter);

  // Claude Code first asks whether to trust the folder: yes, the second
  // choice. The question is drawn again while Claude Code starts (with the
  // first choice highlighted), so the keys follow what the screen shows,
  // at most one a second, until the question is gone.
  const std::string agent = path.agent;
  if (agent == "claude") {
    ASSERT_TRUE(pty_->waitForText("enter to confirm", std::chrono::seconds(60)))
        << pty_->screenText();
    auto lastKey = std::chrono::steady_clock::time_point{};
    const bool trusted = pty_->waitUntil(
        [&] {
          const std::string screen = pty_->screenText();
          if (screen.find("enter to confirm") == std::string::npos)
            return true;
          if (std::chrono::steady_clock::now() - lastKey > std::chrono::seconds(1)) {
            const bool yes = screen.find("❯ Yes, I trust this folder") != std::string::npos;
            pty_->write(yes ? kEnter : kDown);
            lastKey = std::chrono::steady_clock::now();
          }
          return false;
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(trusted) << pty_->screenText();
  }
  const std::string prompt = agent == "claude"  ? "accept edits on"
                             : agent == "codex" ? "Ask Codex to do anything"
                                                : "Ask anything";
  // At the prompt, with the chosen model shown: the agent is ready for keys.
  const bool atPrompt = pty_->waitUntil(
      [&] {
        const std::string screen = pty_->screenText();
        return screen.find(prompt) != std::string::npos && showsAny(screen, path.shown);
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(atPrompt) << path.name << "\n" << pty_->screenText();

  // A word that shows nowhere else, as a bracketed paste (characters typed
  // faster than a person types are taken for a paste, and an enter right
  // after them for a line inside it), then enter on its own.
  pty_->write("\x1b[200~zqxprobe\x1b[201~");
  ASSERT_TRUE(pty_->waitForText("zqxprobe")) << pty_->screenText();
  pty_->write(kEnter);
  if (*path.routeId != '\0') {
    const std::string model = std::string("\"model\":\"") + path.routeId + "\"";
    EXPECT_TRUE(waitUntilTrue([&] { return stubLog().find(model) != std::string::npos; },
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
          const std::string screen = pty_->screenText();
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
  const std::string screen = pty_->screenText();
  for (const char* text : kForbidden)
    EXPECT_EQ(screen.find(text), std::string::npos) << path.name << ": " << text << "\n" << screen;
}

INSTANTIATE_TEST_SUITE_P(
    EveryPath, RealAgents,
    ::testing::Values(
        AgentPath{"openrouter_claude", 0, 0, 1, "claude", "Sonnet 4.6",
                  "anthropic/claude-sonnet-4.6", kOpenRouterKey.c_str()},
        AgentPath{"openrouter_opencode", 0, 11, 0, "opencode", "deepseek-r1|DeepSeek R1",
                  "deepseek/deepseek-r1", kOpenRouterKey.c_str()},
        AgentPath{"openrouter_codex", 0, 5, 2, "codex", "openai/o3-mini", "openai/o3-mini",
                  kOpenRouterKey.c_str()},
        AgentPath{"anthropic_claude", 1, 0, 1, "claude", "Sonnet 4.6", "", ""},
        AgentPath{"anthropic_opencode", 1, 0, 0, "opencode", "Claude Sonnet 4.6", "", ""},
        AgentPath{"gemini_opencode", 2, 0, 0, "opencode", "Gemini 3.1 Pro", "", ""},
        AgentPath{"openai_opencode", 3, 3, 0, "opencode", "o3-mini|o3 Mini|o3-Mini", "", ""},
        AgentPath{"openai_codex", 3, 0, 1, "codex", "gpt-5.3-codex", "", ""},
        AgentPath{"managed_claude", 4, 2, 1, "claude", "Haiku 4.5", "anthropic/claude-haiku-4.5",
                  kManagedKey.c_str()},
        AgentPath{"managed_opencode", 4, 9, 0, "opencode", "kimi-k2.5|Kimi K2.5",
                  "moonshotai/kimi-k2.5", kManagedKey.c_str()},
        AgentPath{"managed_codex", 4, 5, 2, "codex", "openai/o4-mini", "openai/o4-mini",
                  kManagedKey.c_str()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
