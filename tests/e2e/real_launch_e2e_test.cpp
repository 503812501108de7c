// Launches as users really have them, end to end through the program: the
// keys vendors really issue, typed or pasted, reach the agent whole; an
// agent that is not installed is named before the launch, and the shell the
// launch falls back to is the user's own (bash, zsh, fish or tcsh) and not
// the agent; a running agent is stopped whole. Small scripts stand in for
// the agents, found through a PATH the test sets (this build of the program
// puts nothing in front of it).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e_fixture.hpp"
#include "tui/key_decoder.hpp"

namespace {

using namespace testing_support;

class RealLaunch : public ProgramTest {
 protected:
  void SetUp() override {
    linkLaunchTools(tools_.path());
    writeFile(home_.path() / ".bashrc", "PS1='ready> '\n");
    writeFile(home_.path() / ".zshrc", "PS1='ready> '\n");
    writeFile(home_.path() / ".tcshrc", "set prompt='ready> '\n");
    writeFile(home_.path() / ".config" / "fish" / "config.fish",
              "set -g fish_greeting\nfunction fish_prompt; echo -n 'ready> '; end\n");
  }

  // A stand-in agent: records its environment, then runs `body`.
  void standIn(const std::string& agent, const std::string& body) {
    const auto path = agents_.path() / agent;
    writeFile(path, "#!/bin/sh\nenv > \"" + record_.str() + "/env\"\n" + body + "\n");
    chmod(path.c_str(), 0755);
  }

  std::unique_ptr<PtySession> startProgram(const std::string& shell, bool withAgents,
                                           std::vector<std::string> extra = {},
                                           const std::string& home = {}) {
    PtyOptions options;
    options.argv = {TARNWICK_TEST_BINARY};
    options.env = {"HOME=" + (home.empty() ? home_.str() : home), "TERM=xterm-256color",
                   "SHELL=" + shell, "TARNWICK_LLM_KEY=sk-or-v1-managed-key-of-the-vm-0123456789",
                   "PATH=" + (withAgents ? agents_.str() + ":" : "") + tools_.str()};
    options.env.insert(options.env.end(), extra.begin(), extra.end());
    options.columns = 200;  // the fallback line quotes the whole command line
    return std::make_unique<PtySession>(options);
  }

  // Moves the highlight down to the row that shows `label`, then enter.
  // Keys are written, not pressed: the terminal's process may be a shell
  // that started the program.
  // The text of the highlighted row, after its "●  "; empty while none is
  // drawn.
  static std::string highlighted(const PtySession& pty) {
    const std::string screen = pty.screenText();
    constexpr std::string_view kMarker = "●  ";
    const std::size_t at = screen.find(kMarker);
    if (at == std::string::npos)
      return {};
    const std::size_t begin = at + kMarker.size();
    return screen.substr(begin, screen.find('\n', begin) - begin);
  }

  // Down, a row at a time, each press once the highlight has moved, until
  // the row that begins with `label` is highlighted; then enter.
  static void choose(PtySession& pty, const std::string& label) {
    std::string now;
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(pty.waitUntil([&] { return !(now = highlighted(pty)).empty(); }))
          << pty.screenText();
      if (now.rfind(label, 0) == 0)
        break;
      pty.press(kDown);
      ASSERT_TRUE(pty.waitUntil([&] {
        const std::string moved = highlighted(pty);
        return !moved.empty() && moved != now;
      })) << label
          << "\n"
          << pty.screenText();
    }
    ASSERT_EQ(now.rfind(label, 0), 0u) << label << "\n" << pty.screenText();
    pty.write(kEnter);
  }

  // Waits until the launch's own process carries its mark: the exec is
  // done, and a start now finds the agent (the record is written before).
  static void waitForLaunchMark(const PtySession& pty) {
    ASSERT_TRUE(waitUntilTrue([&] { return marksLaunchOf(pty.pid(), pty.pid()); }));
  }

  std::string recordedEnv() const { return readFile(record_.path() / "env").value_or(""); }

  // From the model list to the confirmation: `model` (empty: the first)
  // and `agent`.
  static void toConfirmation(PtySession& pty, const std::string& model, const std::string& agent) {
    ASSERT_TRUE(pty.waitForText("Step 2: Choose Model")) << pty.screenText();
    if (model.empty()) {
      pty.write(kEnter);
    } else {
      choose(pty, model);
    }
    ASSERT_TRUE(pty.waitForText("Step 3: Choose Agent"));
    choose(pty, agent);
    ASSERT_TRUE(pty.waitForText("Ready to Launch"));
  }

  // From the model list: the first model, OpenCode, confirmed; returns when
  // the launch has ended.
  static void launchOpenCode(PtySession& pty) {
    toConfirmation(pty, "", "OpenCode");
    pty.write(kEnter);
    const auto status = pty.waitExit(30s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
  }

  TempDir tools_, agents_, record_;
};

struct ShellCase {
  const char* name;
  const char* path;
  const char* pid;  // what prints the shell's own id
};

void PrintTo(const ShellCase& c, std::ostream* out) {
  *out << c.name;
}

class FallbackShells : public RealLaunch, public ::testing::WithParamInterface<ShellCase> {};

// Claude Code is not installed: the agent list and the confirmation say so
// with the command that installs it; launched anyway, the fallback lines
// name that command and leave the user in their own shell, which is not the
// agent: the program started again from it, or from anywhere, opens the
// wizard, not the console.
TEST_P(FallbackShells, AMissingAgentIsNamedAndItsShellIsNotTheAgent) {
  const ShellCase& shell = GetParam();
  auto pty = startProgram(shell.path, false);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  choose(*pty, "Tarnwick (Managed)");
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model"));
  choose(*pty, "claude-sonnet-4.6");
  ASSERT_TRUE(pty->waitForText("Step 3: Choose Agent"));
  EXPECT_TRUE(pty->waitForText("Claude Code (not installed)")) << pty->screenText();
  EXPECT_TRUE(pty->waitForText("OpenCode (not installed)"));
  EXPECT_EQ(pty->screenText().find("Open Shell (not installed)"), std::string::npos);
  choose(*pty, "Claude Code (not installed)");
  ASSERT_TRUE(pty->waitForText("Ready to Launch"));
  EXPECT_TRUE(pty->waitForText(
      "│  claude is not installed; install it with: npm install -g @anthropic-ai/claude-code"))
      << pty->screenText();
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Install it with: npm install -g @anthropic-ai/claude-code"))
      << pty->screenText();
  ASSERT_TRUE(pty->waitForText("Dropping to shell..."));
  ASSERT_TRUE(pty->waitForText("ready>")) << pty->screenText();
  pty->write(std::string(shell.pid) + "\r");
  ASSERT_TRUE(pty->waitForText("pid=" + std::to_string(pty->pid()))) << pty->screenText();
  std::error_code ignored;
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pty->pid()) + "/exe", ignored),
            std::filesystem::canonical(shell.path));
  const auto state = readFile(configDir() / "state.json");
  ASSERT_TRUE(state);
  EXPECT_NE(state->find("\"pid\": " + std::to_string(pty->pid())), std::string::npos);

  // From the fallback shell itself, and from another terminal: the wizard.
  pty->write(std::string(TARNWICK_TEST_BINARY) + "\r");
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider")) << pty->screenText();
  EXPECT_EQ(pty->screenText().find("Tarnwick Console"), std::string::npos);
  // The terminal has answered the program's question (as any terminal does
  // within a round trip, long before a person presses q): the quit does not
  // wait for an answer, and a late one would be the shell's input.
  ASSERT_TRUE(pty->waitUntil([&] {
    const std::string& raw = pty->rawOutput();
    const std::size_t first = raw.find(tui::kBackgroundQuery);
    return first != std::string::npos &&
           raw.find(tui::kBackgroundQuery, first + 1) != std::string::npos &&
           pty->unreadInput() == 0;
  }));
  pty->press("q");
  ASSERT_TRUE(pty->waitUntil([&] { return !pty->altScreen(); }));
  auto other = startProgram(shell.path, false);
  ASSERT_TRUE(other->waitForText("Step 1: Choose Provider")) << other->screenText();
  other->press("q");
  expectCleanExit(*other);
  EXPECT_FALSE(processGone(pty->pid()));  // nothing signalled the user's shell
  pty->write("exit\r");
  EXPECT_TRUE(pty->waitExit());
}

INSTANTIATE_TEST_SUITE_P(Shells, FallbackShells,
                         ::testing::Values(ShellCase{"bash", "/bin/bash", "echo pid=$$"},
                                           ShellCase{"zsh", "/usr/bin/zsh", "echo pid=$$"},
                                           ShellCase{"fish", "/usr/bin/fish", "echo pid=$fish_pid"},
                                           ShellCase{"tcsh", "/usr/bin/tcsh", "echo pid=$$"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Started from the shell of an earlier OpenRouter launch (a supported way to
// reach the console), an Anthropic launch of Claude Code hands the agent the
// Anthropic key and nothing that points it at OpenRouter.
TEST_F(RealLaunch, TheAgentSeesOnlyTheChosenProvidersVariables) {
  const std::string key = fullKey("sk-ant-api03-direct-key");
  writeFile(configDir() / "secrets.json", "{\"anthropic\": \"" + key + "\"}");
  chmod((configDir() / "secrets.json").c_str(), 0600);
  standIn("claude", "exit 0");
  auto pty =
      startProgram("/bin/bash", true,
                   {"OPENROUTER_API_KEY=sk-or-v1-earlier", "ANTHROPIC_AUTH_TOKEN=sk-or-v1-earlier",
                    "ANTHROPIC_BASE_URL=https://openrouter.ai/api",
                    "ANTHROPIC_API_KEY=", "OPENAI_BASE_URL=https://openrouter.ai/api/v1",
                    "CODEX_API_KEY=sk-or-v1-earlier", "OPENCODE_CONFIG_CONTENT={}",
                    "TARNWICK_LAUNCH=1@2020-01-01T00:00:00Z"});
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  choose(*pty, "Anthropic (API Key Required)");
  ASSERT_TRUE(pty->waitForText("Press Enter to use existing key"));
  pty->press(kEnter);
  toConfirmation(*pty, "", "Claude Code");
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitExit(30s));
  const std::string env = "\n" + recordedEnv();
  EXPECT_NE(env.find("\nANTHROPIC_API_KEY=" + key + "\n"), std::string::npos) << env;
  for (const char* name : {"OPENROUTER_API_KEY=", "ANTHROPIC_AUTH_TOKEN=", "ANTHROPIC_BASE_URL=",
                           "OPENAI_BASE_URL=", "CODEX_API_KEY=", "OPENCODE_CONFIG_CONTENT="})
    EXPECT_EQ(env.find(std::string("\n") + name), std::string::npos) << name << env;
  EXPECT_EQ(env.find("TARNWICK_LAUNCH=1@"), std::string::npos);
  EXPECT_NE(env.find("\nTARNWICK_LAUNCH=" + std::to_string(pty->pid()) + "@"), std::string::npos);
}

// A running agent opens the console in another terminal; Stop ends every
// process of that launch, the one that ignores SIGTERM and outlives its
// parent included, and the record no longer counts.
TEST_F(RealLaunch, StopEndsEveryProcessOfTheLaunch) {
  standIn("claude", "(trap '' TERM HUP; exec sleep 1000) & echo started > \"" + record_.str() +
                        "/started\"; wait");
  auto pty = startProgram("/bin/bash", true);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  choose(*pty, "Tarnwick (Managed)");
  toConfirmation(*pty, "claude-sonnet-4.6", "Claude Code");
  EXPECT_EQ(pty->screenText().find("not installed"), std::string::npos);
  pty->press(kEnter);
  ASSERT_TRUE(waitUntilTrue([&] { return readFile(record_.path() / "started").has_value(); }));
  const std::string mark = "TARNWICK_LAUNCH=" + std::to_string(pty->pid()) + "@";
  EXPECT_NE(recordedEnv().find(mark), std::string::npos) << recordedEnv();
  auto marked = [&] {
    std::vector<pid_t> out;
    for (const auto& [pid, parent] : processParents()) {
      const auto environ = readFile("/proc/" + std::to_string(pid) + "/environ");
      if (environ && environ->find(mark) != std::string::npos)
        out.push_back(pid);
    }
    return out;
  };
  // The launch's shell, the /bin/sh that runs the agent as a job, the
  // stand-in, the sleep below it (a process in the middle of its exec shows
  // no environment for a moment: waited for).
  ASSERT_TRUE(waitUntilTrue([&] { return marked().size() == 4u; })) << marked().size();

  auto console = startProgram("/bin/bash", true);
  ASSERT_TRUE(console->waitForText("Tarnwick Console - Status")) << console->screenText();
  console->press(kEnter);
  confirmStop(*console);
  ASSERT_TRUE(console->waitForText("Step 1: Choose Provider"));
  // The launch's shell ends by its own word once the agent is gone: the
  // terminal given back, one line, the status a SIGTERM gives.
  const auto status = pty->waitExit(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 143);
  EXPECT_TRUE(pty->waitForText("claude was stopped from the console")) << pty->screenText();
  EXPECT_TRUE(waitUntilTrue([&] { return marked().empty(); }, 30s));
  console->press("q");
  expectCleanExit(*console);
}

// A key that cannot be saved, and a launch that cannot be recorded, are
// said: here secrets.json and state.json are directories.
TEST_F(RealLaunch, FailedSavesAreSaid) {
  std::filesystem::create_directories(configDir() / "secrets.json");
  std::filesystem::create_directories(configDir() / "state.json");
  standIn("opencode", "exit 0");
  auto pty = startProgram("/bin/bash", true);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  choose(*pty, "OpenAI (API Key Required)");
  ASSERT_TRUE(pty->waitForText("◇  Enter your API Key:"));
  pty->write(fullKey("sk-proj-unsaved"));
  ASSERT_TRUE(pty->waitForText("Press Enter to use existing key"));
  pty->press(kEnter);
  ASSERT_TRUE(
      pty->waitForText("Key not saved: secrets.json is not a regular file. It is used for "
                       "this launch; enter goes on."))
      << pty->screenText();
  pty->press(kEnter);
  launchOpenCode(*pty);
  EXPECT_TRUE(
      pty->waitForText("tarnwick: the session was not recorded (state.json is not a "
                       "regular file); the status console will not know this agent"))
      << pty->screenText();
  EXPECT_NE(recordedEnv().find("\nOPENAI_API_KEY=" + fullKey("sk-proj-unsaved") + "\n"),
            std::string::npos);
}

// On a full disk (a small file system of its own, filled) the key step says
// the key was not saved, the launch goes on with it, and no half-written
// or temporary file is left.
TEST_F(RealLaunch, AFullDiskIsSaid) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a private mount of a small file system needs root";
  standIn("opencode", "exit 0");
  std::filesystem::create_directories(configDir());
  PtyOptions options;
  options.argv = {"/usr/bin/unshare", "--mount", "/bin/bash", "-c",
                  "mount -t tmpfs -o size=64k,mode=0755 tmpfs \"$HOME/.tarnwick\" || exit 99; "
                  "dd if=/dev/zero of=\"$HOME/.tarnwick/fill\" bs=1k 2>/dev/null; "
                  "\"$BIN\"; ls -a \"$HOME/.tarnwick\" | tr '\\n' ' '; echo; exec sleep 1000"};
  options.env = {"HOME=" + home_.str(), "TERM=xterm-256color", "SHELL=/bin/bash",
                 "PATH=" + agents_.str() + ":" + tools_.str() + ":/usr/bin:/bin",
                 std::string("BIN=") + TARNWICK_TEST_BINARY};
  options.columns = 200;
  auto pty = std::make_unique<PtySession>(options);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider")) << pty->screenText();
  choose(*pty, "OpenAI (API Key Required)");
  ASSERT_TRUE(pty->waitForText("◇  Enter your API Key:"));
  pty->write(fullKey("sk-proj-on-a-full-disk"));
  ASSERT_TRUE(pty->waitForText("Press Enter to use existing key"));
  pty->write(kEnter);
  ASSERT_TRUE(pty->waitForText("Key not saved: cannot write secrets.json: No space left on device"))
      << pty->screenText();
  pty->write(kEnter);
  toConfirmation(*pty, "", "OpenCode");
  pty->write(kEnter);
  ASSERT_TRUE(
      pty->waitForText("tarnwick: the session was not recorded (cannot write state.json: "
                       "No space left on device)"))
      << pty->screenText();
  // Only what was there: no temporary file, no half-written one.
  EXPECT_TRUE(pty->waitForText(". .. fill secrets.lock")) << pty->screenText();
  EXPECT_NE(recordedEnv().find("\nOPENAI_API_KEY=" + fullKey("sk-proj-on-a-full-disk") + "\n"),
            std::string::npos);
}

// Files that are not the user's own are never written into, nor read: a
// secrets.json of another user keeps its owner and contents, and the key
// step says why the key was not saved; a state.json that is a link to
// another file leaves that file alone, and the launch says so.
TEST_F(RealLaunch, OtherUsersFilesAndLinksAreLeftAlone) {
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a file to another user needs root";
  writeFile(configDir() / "secrets.json", "{\"openai\": \"sk-planted-by-nobody\"}");
  ASSERT_EQ(chown((configDir() / "secrets.json").c_str(), 65534, 65534), 0);
  writeFile(home_.path() / "precious", "precious");
  std::filesystem::create_symlink(home_.path() / "precious", configDir() / "state.json");
  standIn("opencode", "exit 0");
  auto pty = startProgram("/bin/bash", true);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  choose(*pty, "OpenAI (API Key Required)");
  // The planted key is not offered: the field is empty.
  ASSERT_TRUE(pty->waitForText("◇  Enter your API Key:")) << pty->screenText();
  pty->write(fullKey("sk-proj-mine"));
  ASSERT_TRUE(pty->waitForText("Press Enter to use existing key"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Key not saved: secrets.json belongs to another user"))
      << pty->screenText();
  pty->press(kEnter);
  launchOpenCode(*pty);
  EXPECT_TRUE(
      pty->waitForText("tarnwick: the session was not recorded (state.json is a "
                       "symbolic link)"))
      << pty->screenText();
  EXPECT_EQ(readFile(configDir() / "secrets.json"), "{\"openai\": \"sk-planted-by-nobody\"}");
  struct stat st {};
  ASSERT_EQ(stat((configDir() / "secrets.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(readFile(home_.path() / "precious"), "precious");
  EXPECT_NE(recordedEnv().find("\nOPENAI_API_KEY=" + fullKey("sk-proj-mine") + "\n"),
            std::string::npos);
}

// Root with another user's HOME (sudo -E, su without -): nothing is
// created, replaced or taken over in that home, and the launch says so in
// one line; the agent still starts, with that HOME.
TEST_F(RealLaunch, AnotherUsersHomeIsLeftAlone) {
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a home to another user needs root";
  const auto alice = home_.path() / "alice";
  std::filesystem::create_directories(alice);
  writeFile(alice / ".claude.json", "{\"theirs\": true}");
  for (const auto& path : {alice, alice / ".claude.json"})
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  standIn("claude", "exit 0");
  auto pty = startProgram("/bin/bash", true, {}, alice.string());
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  choose(*pty, "Tarnwick (Managed)");
  toConfirmation(*pty, "", "Claude Code");
  pty->press(kEnter);
  const auto status = pty->waitExit(30s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(pty->waitForText(alice.string() +
                               " belongs to another user; no agent files are written there"))
      << pty->screenText();
  EXPECT_FALSE(std::filesystem::exists(alice / ".tarnwick"));
  EXPECT_FALSE(std::filesystem::exists(alice / ".claude"));
  EXPECT_EQ(readFile(alice / ".claude.json"), "{\"theirs\": true}");
  struct stat st {};
  ASSERT_EQ(stat((alice / ".claude.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_NE(recordedEnv().find("\nHOME=" + alice.string() + "\n"), std::string::npos);
}

// Two consoles on one agent: one sets up and launches another agent; the
// other, still showing the first, stops it: the record of the newer launch
// stays, and the next start opens the console for it.
TEST_F(RealLaunch, TwoConsolesNeverOverwriteANewerRecord) {
  Children children;
  std::string startedAt;
  const pid_t first = children.plantAgent({"sleep", "1000"}, startedAt);
  writeFile(configDir() / "state.json", stateJson(true, first, "claude", startedAt));
  standIn("opencode", "exec sleep 1000");
  auto b = startProgram("/bin/bash", true);
  auto c = startProgram("/bin/bash", true);
  ASSERT_TRUE(b->waitForText("Tarnwick Console - Status"));
  ASSERT_TRUE(c->waitForText("Tarnwick Console - Status"));
  c->press(kDown);
  c->press(kDown);
  ASSERT_TRUE(c->waitForText("► Setup Another Agent"));
  c->press(kEnter);
  ASSERT_TRUE(c->waitForText("Step 1: Choose Provider"));
  choose(*c, "Tarnwick (Managed)");
  toConfirmation(*c, "", "OpenCode");
  c->press(kEnter);
  const std::string second = "\"pid\": " + std::to_string(c->pid());
  ASSERT_TRUE(waitUntilTrue([&] {
    return readFile(configDir() / "state.json").value_or("").find(second) != std::string::npos;
  }));
  b->press(kEnter);  // Stop, on the first agent that b shows
  confirmStop(*b);
  ASSERT_TRUE(b->waitForText("Step 1: Choose Provider"));
  EXPECT_TRUE(children.reapKilled(first));
  const std::string state = readFile(configDir() / "state.json").value_or("");
  EXPECT_NE(state.find(second), std::string::npos) << state;
  EXPECT_NE(state.find("\"is_running\": true"), std::string::npos) << state;
  b->press("q");
  expectCleanExit(*b);
  auto next = startProgram("/bin/bash", true);
  EXPECT_TRUE(next->waitForText("PID:      " + std::to_string(c->pid()))) << next->screenText();
  next->press("q");
  expectCleanExit(*next);
  endLaunch(*c);
}

// Three agents launched one after another, each through the console's
// "Setup Another Agent": a later start lists them all; Stop ends the
// highlighted one alone and says so, and the others stay listed, running
// and recorded, down to the one-agent console.
TEST_F(RealLaunch, SeveralAgentsAreListedAndStoppedOneByOne) {
  standIn("opencode", "exec sleep 1000");
  standIn("claude", "exec sleep 1000");
  std::vector<std::unique_ptr<PtySession>> launches;
  for (const char* agent : {"OpenCode", "Claude Code", "OpenCode"}) {
    auto pty = startProgram("/bin/bash", true);
    if (!launches.empty()) {
      ASSERT_TRUE(pty->waitForText("Tarnwick Console - Status")) << pty->screenText();
      pty->press(kUp);
      ASSERT_TRUE(pty->waitForText("► Setup Another Agent"));
      pty->press(kEnter);
    }
    ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider")) << pty->screenText();
    choose(*pty, "Tarnwick (Managed)");
    toConfirmation(*pty, "", agent);
    pty->press(kEnter);
    waitForLaunchMark(*pty);
    launches.push_back(std::move(pty));
  }
  const auto listed = [&](const PtySession& launch) {
    return readFile(configDir() / "launches.json")
               .value_or("")
               .find("\"pid\": " + std::to_string(launch.pid())) != std::string::npos;
  };

  auto console = startProgram("/bin/bash", true);
  ASSERT_TRUE(console->waitForText("● 3 agents are running")) << console->screenText();
  EXPECT_TRUE(console->waitForText("What would you like to do with opencode?"));
  console->press(kTab);  // from the latest, on to the first: wraps
  // The first opencode highlighted, above claude (the latest one was
  // highlighted below it before the tab).
  ASSERT_TRUE(console->waitUntil([&] {
    const std::string screen = console->screenText();
    const std::size_t first = screen.find("●  opencode");
    return first != std::string::npos && first < screen.find("◇  claude");
  })) << console->screenText();
  console->press(kTab);
  ASSERT_TRUE(console->waitForText("●  claude"));
  ASSERT_TRUE(console->waitForText("What would you like to do with claude?"));
  console->press(kEnter);
  confirmStop(*console);
  ASSERT_TRUE(console->waitForText("Stopped claude: ")) << console->screenText();
  ASSERT_TRUE(console->waitForText("● 2 agents are running")) << console->screenText();
  const auto status = launches[1]->waitExit(30s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 143);
  EXPECT_FALSE(listed(*launches[1]));
  for (std::size_t i : {0u, 2u}) {
    EXPECT_FALSE(processGone(launches[i]->pid())) << i;
    EXPECT_TRUE(listed(*launches[i])) << i;
  }
  // The latest launch stays what state.json records.
  EXPECT_NE(readFile(configDir() / "state.json")
                .value_or("")
                .find("\"pid\": " + std::to_string(launches[2]->pid())),
            std::string::npos);

  // Down to one: the console as it is for a single agent.
  console->press(kEnter);
  confirmStop(*console);
  ASSERT_TRUE(console->waitForText("Stopped opencode: ")) << console->screenText();
  ASSERT_TRUE(console->waitForText("● Agent opencode is running"));
  EXPECT_TRUE(console->waitForText("What would you like to do?"));
  EXPECT_TRUE(launches[2]->waitExit(30s));  // the one after claude: the latest
  EXPECT_FALSE(processGone(launches[0]->pid()));
  console->press("q");
  expectCleanExit(*console);
  for (auto& launch : launches)
    endLaunch(*launch);
}

// The agent starts the user's first tmux server for a dev server of its
// own; the user then opens a session of their own on that server from
// another terminal (its panes carry the launch's mark: tmux hands the
// server's environment on). Stop ends the agent and its session, and leaves
// the user's session, its shell and the server running.
TEST_F(RealLaunch, StopLeavesTheUsersSessionOnATmuxServerTheAgentStarted) {
  const TmuxServer tmux;
  standIn("claude", "tmux new-session -d -s devserver 'exec sleep 1000' && exec sleep 1000");
  auto launch = startProgram("/bin/bash", true, {tmux.environment()});
  ASSERT_TRUE(launch->waitForText("Step 1: Choose Provider"));
  choose(*launch, "Tarnwick (Managed)");
  toConfirmation(*launch, "claude-sonnet-4.6", "Claude Code");
  launch->press(kEnter);
  ASSERT_TRUE(waitUntilTrue([&] { return tmux.run({"has-session", "-t", "=devserver"}) == 0; }));

  PtyOptions options;
  options.argv = {"/usr/bin/tmux", "new-session", "-s", "mine"};
  options.env = {"HOME=" + home_.str(), "TERM=xterm-256color", "SHELL=/bin/bash",
                 "PATH=/usr/bin:/bin", tmux.environment()};
  PtySession user(options);
  user.write("echo shell=$((0))$$\r");  // a login shell: read once it is ready
  ASSERT_TRUE(user.waitForText("shell=0")) << user.screenText();
  const std::string screen = user.screenText();
  const pid_t shell = std::stoi(screen.substr(screen.find("shell=0") + 7));
  const auto marked = readFile("/proc/" + std::to_string(shell) + "/environ").value_or("");
  ASSERT_NE(marked.find("TARNWICK_LAUNCH=" + std::to_string(launch->pid()) + "@"),
            std::string::npos);  // what would lead a stop by the mark alone to it

  auto console = startProgram("/bin/bash", true, {tmux.environment()});
  ASSERT_TRUE(console->waitForText("Tarnwick Console - Status")) << console->screenText();
  console->press(kEnter);
  confirmStop(*console);
  ASSERT_TRUE(console->waitForText("Stopped claude: ")) << console->screenText();
  EXPECT_TRUE(launch->waitExit(30s));
  EXPECT_NE(tmux.run({"has-session", "-t", "=devserver"}), 0);
  EXPECT_EQ(tmux.run({"has-session", "-t", "=mine"}), 0);
  EXPECT_FALSE(processGone(shell));
  user.write("echo still=here\r");
  EXPECT_TRUE(user.waitForText("still=here")) << user.screenText();
  console->press("q");
  expectCleanExit(*console);
  user.write("exit\r");
  EXPECT_TRUE(user.waitExit());
  endLaunch(*launch);
}

// The wall clock stepped forward after the launch (NTP's first step on a
// fresh machine, a resumed one): the kernel's boot time moves with it, as
// a copy of /proc/stat with a later btime shows in a mount namespace of its
// own. The next start still finds the agent and opens the console.
TEST_F(RealLaunch, AClockStepAfterTheLaunchStillFindsTheAgent) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a private mount namespace needs root";
  standIn("opencode", "exec sleep 1000");
  auto a = startProgram("/bin/bash", true);
  ASSERT_TRUE(a->waitForText("Step 1: Choose Provider"));
  choose(*a, "Tarnwick (Managed)");
  toConfirmation(*a, "", "OpenCode");
  a->press(kEnter);
  waitForLaunchMark(*a);
  for (int step : {5, 60}) {
    std::string stat = readFile("/proc/stat").value_or("");
    const std::size_t at = stat.find("\nbtime ");
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = stat.find('\n', at + 1);
    const long btime = std::stol(stat.substr(at + 7, end - at - 7));
    stat.replace(at + 7, end - at - 7, std::to_string(btime + step));
    const auto stepped = record_.path() / "stat";
    writeFile(stepped, stat);
    PtyOptions options;
    options.argv = {"/usr/bin/unshare",
                    "-m",
                    "/bin/sh",
                    "-c",
                    "mount --bind \"$0\" /proc/stat && exec \"$1\"",
                    stepped.string(),
                    TARNWICK_TEST_BINARY};
    options.env = {"HOME=" + home_.str(), "TERM=xterm-256color", "PATH=/usr/bin:/bin"};
    PtySession b(options);
    EXPECT_TRUE(b.waitForText("Tarnwick Console - Status")) << step << "\n" << b.screenText();
    b.press("q");
    EXPECT_TRUE(b.waitExit());
  }
  endLaunch(*a);
}

// A secrets.json that is no object of strings is copied aside byte for
// byte before the key is stored.
TEST_F(RealLaunch, ASecretsFileThatIsNoObjectIsKeptAside) {
  const std::string odd = "[\"sk-or-v1-kept\", {\"anthropic\": 12345}]";
  writeFile(configDir() / "secrets.json", odd);
  chmod((configDir() / "secrets.json").c_str(), 0600);
  auto pty = startProgram("/bin/bash", true);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  choose(*pty, "OpenAI (API Key Required)");
  ASSERT_TRUE(pty->waitForText("◇  Enter your API Key:"));
  pty->write(fullKey("sk-proj-new"));
  ASSERT_TRUE(pty->waitForText("Press Enter to use existing key"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model")) << pty->screenText();
  EXPECT_EQ(storedKeys(), (store::Secrets{{"openai", fullKey("sk-proj-new")}}));
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(configDir())) {
    if (entry.path().filename().string().rfind("secrets.json.invalid-", 0) == 0) {
      ++aside;
      EXPECT_EQ(readFile(entry.path()), odd);
    }
  }
  EXPECT_EQ(aside, 1);
  pty->press("q");
  expectCleanExit(*pty);
}

// In a time zone whose offset has seconds, the recorded start time still
// names the launch's moment: the running agent opens the console.
TEST_F(RealLaunch, AnOffsetWithSecondsStillFindsTheAgent) {
  standIn("claude", "echo started > \"" + record_.str() + "/started\"; exec sleep 1000");
  auto pty = startProgram("/bin/bash", true, {"TZ=FOO+00:00:45"});
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  choose(*pty, "Tarnwick (Managed)");
  toConfirmation(*pty, "claude-sonnet-4.6", "Claude Code");
  pty->press(kEnter);
  ASSERT_TRUE(waitUntilTrue([&] { return readFile(record_.path() / "started").has_value(); }));
  auto console = startProgram("/bin/bash", true, {"TZ=FOO+00:00:45"});
  ASSERT_TRUE(console->waitForText("Tarnwick Console - Status")) << console->screenText();
  console->press("q");
  expectCleanExit(*console);
  endLaunch(*pty);
}

// Keys as vendors issue them, typed or pasted into the key step, reach the
// agent's environment whole.
struct RealKeyCase {
  const char* name;
  const char* provider;  // as the list shows it
  const char* variable;  // where the agent finds the key
  std::string key;
  bool pasted;
};

void PrintTo(const RealKeyCase& c, std::ostream* out) {
  *out << c.name;
}

std::string letters(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    out += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"[i * 7 % 64];
  return out;
}

const std::string kProjectKey = "sk-proj-" + letters(74) + "T3BlbkFJ" + letters(74);
const std::string kServiceKey = "sk-svcacct-" + letters(71) + "T3BlbkFJ" + letters(74);
const std::string kAnthropicKey = "sk-ant-api03-" + letters(95);
const std::string kOpenRouterKey = "sk-or-v1-" + letters(64);
const std::string kGeminiKey = "AIza" + letters(35);

class RealKeys : public RealLaunch, public ::testing::WithParamInterface<RealKeyCase> {};

TEST_P(RealKeys, ReachTheAgentWhole) {
  const RealKeyCase& c = GetParam();
  standIn("opencode", "exit 0");
  auto pty = startProgram("/bin/bash", true);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  choose(*pty, std::string(c.provider) + " (API Key Required)");
  ASSERT_TRUE(pty->waitForText("◇  Enter your API Key:"));
  pty->write(c.pasted ? "\x1b[200~" + c.key + "\x1b[201~" : c.key);
  ASSERT_TRUE(pty->waitForText("Press Enter to use existing key"));
  pty->press(kEnter);
  launchOpenCode(*pty);
  EXPECT_NE(("\n" + recordedEnv()).find("\n" + std::string(c.variable) + "=" + c.key + "\n"),
            std::string::npos)
      << c.name << " (" << c.key.size() << " characters)";
  const auto secrets = readFile(configDir() / "secrets.json");
  ASSERT_TRUE(secrets) << configDir() / "secrets.json";
  EXPECT_NE(secrets->find("\"" + c.key + "\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RealKeys,
    ::testing::Values(
        RealKeyCase{"openai_project_typed", "OpenAI", "OPENAI_API_KEY", kProjectKey, false},
        RealKeyCase{"openai_project_pasted", "OpenAI", "OPENAI_API_KEY", kProjectKey, true},
        RealKeyCase{"openai_service_account_typed", "OpenAI", "OPENAI_API_KEY", kServiceKey, false},
        RealKeyCase{"openai_service_account_pasted", "OpenAI", "OPENAI_API_KEY", kServiceKey, true},
        RealKeyCase{"anthropic_typed", "Anthropic", "ANTHROPIC_API_KEY", kAnthropicKey, false},
        RealKeyCase{"anthropic_pasted", "Anthropic", "ANTHROPIC_API_KEY", kAnthropicKey, true},
        RealKeyCase{"openrouter_typed", "OpenRouter", "OPENROUTER_API_KEY", kOpenRouterKey, false},
        RealKeyCase{"openrouter_pasted", "OpenRouter", "OPENROUTER_API_KEY", kOpenRouterKey, true},
        RealKeyCase{"gemini_typed", "Google Gemini", "GEMINI_API_KEY", kGeminiKey, false},
        RealKeyCase{"gemini_pasted", "Google Gemini", "GEMINI_API_KEY", kGeminiKey, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
