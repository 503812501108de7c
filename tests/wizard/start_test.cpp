// Start-up against real files: the configuration directory, loading both
// files and the start decision.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "planted.hpp"
#include "process/proc.hpp"
#include "processes.hpp"
#include "store/files.hpp"
#include "store/json_encode.hpp"
#include "store/paths.hpp"
#include "store/store.hpp"
#include "temp_dir.hpp"
#include "wizard/app.hpp"
#include "wizard/model.hpp"

namespace wizard {
namespace {

using testing_support::TempDir;

std::string now() {
  return store::formatRfc3339(store::currentLocalTime());
}

class Start : public ::testing::Test {
 protected:
  tui::Environment env() const { return tui::Environment({"HOME=" + home_.str()}); }
  void writeState(const SessionState& s) {
    std::filesystem::create_directories(home_.path() / ".tarnwick");
    store::replaceFile(home_.str() + "/.tarnwick/state.json", store::encodeState(s), 0644);
  }
  void writeFile(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(home_.path() / ".tarnwick");
    store::replaceFile(home_.str() + "/.tarnwick/" + name, text, 0644);
  }
  TempDir home_;
};

TEST_F(Start, NoFilesOpensTheProviderListAndCreatesTheDirectory) {
  const Model m = initialModel(loadStart(env()), false);
  EXPECT_EQ(m.state, stateProvider);
  EXPECT_EQ(m.configDir, home_.str() + "/.tarnwick");
  struct stat st {};
  ASSERT_EQ(stat(m.configDir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(m.session, SessionState{});
  EXPECT_TRUE(m.secrets.empty());
  EXPECT_EQ(m.providers.size(), catalogue::providers().size());
  EXPECT_TRUE(m.textInput.focused());
}

TEST_F(Start, HomeWithTrailingSlashAndNotExistingYet) {
  const std::string home = home_.str() + "/new/home/";
  const Model m = initialModel(loadStart(tui::Environment({"HOME=" + home})), false);
  EXPECT_EQ(m.configDir, home_.str() + "/new/home/.tarnwick");
  EXPECT_TRUE(std::filesystem::is_directory(m.configDir));
}

// With HOME unset, empty or not absolute the home directory comes from the
// user database, never the working directory (which may be anyone's).
TEST_F(Start, HomeUnsetOrRelativeIsTakenFromTheUserDatabase) {
  const std::string passwd =
      "root:x:0:0:root:/root:/bin/bash\n"
      "broken line\n"
      "short:x:7:7::/var/short\n"
      "alice:x:1000:1000:Alice,,,:/home/alice:/usr/bin/fish\n"
      "alice2:x:10000:10000::/home/alice2:/bin/sh";
  EXPECT_EQ(store::findUser(passwd, 1000)->home, "/home/alice");
  EXPECT_EQ(store::findUser(passwd, 1000)->shell, "/usr/bin/fish");
  EXPECT_EQ(store::findUser(passwd, 10000)->home, "/home/alice2");  // the whole id, not a prefix
  EXPECT_EQ(store::findUser(passwd, 7)->shell, "");
  EXPECT_FALSE(store::findUser(passwd, 1001));
  EXPECT_FALSE(store::findUser("", 0));
  // The machine's own database answers for a home that is not absolute.
  const struct passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  const std::string fromDatabase = entry->pw_dir;
  for (const char* home : {"", "relative/home", ".", "~"})
    EXPECT_EQ(store::homeDirectory(home), fromDatabase) << home;
  EXPECT_EQ(store::homeDirectory("/given/home"), "/given/home");
  // A home that cannot be had stores nothing and says why.
  EXPECT_EQ(store::openConfigDir(""), "");
  EXPECT_TRUE(store::configDirProblem(""));
  EXPECT_FALSE(store::saveState("", {}));
}

TEST_F(Start, LiveRecordedAgentOpensTheConsole) {
  std::string startedAt;
  const pid_t agent = testing_support::plant(
      {"/bin/sleep", "1000"}, {.env = {}, .ownGroup = true, .marked = true, .startedAt = {}},
      &startedAt);
  writeState({true, "openrouter", "m", "claude", startedAt, agent});
  const Model m = initialModel(loadStart(env()), false);
  EXPECT_EQ(m.state, stateStatus);
  EXPECT_EQ(m.cursor, 0);
  EXPECT_EQ(m.session.Agent, "claude");
  ASSERT_EQ(m.agents.size(), 1u);
  EXPECT_FALSE(m.agents[0].ancestor);
  // A record naming a live process that is not the agent: the wizard.
  writeState({true, "openrouter", "m", "claude", startedAt, getppid()});
  EXPECT_EQ(initialModel(loadStart(env()), false).state, stateProvider);
  kill(agent, SIGKILL);
  waitpid(agent, nullptr, 0);
}

// Every listed launch whose agent runs is on the console, oldest first, the
// one state.json records highlighted; a listed launch that ended is not.
TEST_F(Start, ListedLaunchesWhoseAgentsRunAreAllOnTheConsole) {
  std::vector<SessionState> launches;
  for (const char* agent : {"claude", "codex"}) {
    std::string startedAt;
    const pid_t pid = testing_support::plant(
        {"/bin/sleep", "1000"}, {.env = {}, .ownGroup = true, .marked = true, .startedAt = {}},
        &startedAt);
    launches.push_back({true, "openrouter", "m", agent, startedAt, pid});
  }
  const pid_t ended = fork();
  if (ended == 0)
    _exit(0);
  waitpid(ended, nullptr, 0);
  const SessionState gone{true, "openai", "o1", "opencode", now(), ended};
  writeFile("launches.json", store::encodeLaunches({launches[0], gone, launches[1]}));
  writeState(launches[0]);
  // The user's tmux server (a stand-in that logs what it is asked) holds
  // a session of the first agent's name: asked once for both agents.
  const TempDir bin;
  const std::string log = (bin.path() / "calls").string();
  testing_support::writeFile(bin.path() / "tmux",
                             "#!/bin/sh\necho \"$*\" >> '" + log + "'\necho tarnwick-claude\n");
  chmod((bin.path() / "tmux").c_str(), 0755);
  const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin.str() + ":" + savedPath).c_str(), 1);
  Model m = initialModel(loadStart(env()), false);
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(testing_support::readFile(log), "list-sessions -F #{session_name}\n");
  EXPECT_EQ(m.state, stateStatus);
  ASSERT_EQ(m.agents.size(), 2u);
  EXPECT_TRUE(m.agents[0].tmuxSession);
  EXPECT_FALSE(m.agents[1].tmuxSession);
  EXPECT_EQ(m.agents[0].session, launches[0]);
  EXPECT_EQ(m.agents[1].session, launches[1]);
  EXPECT_EQ(m.agentCursor, 0);
  EXPECT_EQ(m.session, launches[0]);
  // state.json naming none of them: the latest is highlighted.
  writeState(gone);
  m = initialModel(loadStart(env()), false);
  EXPECT_EQ(m.agentCursor, 1);
  EXPECT_EQ(m.session, launches[1]);
  for (const SessionState& s : launches) {
    kill(static_cast<pid_t>(s.PID), SIGKILL);
    waitpid(static_cast<pid_t>(s.PID), nullptr, 0);
  }
}

TEST_F(Start, OtherRecordsOpenTheProviderListWithTheSessionLoaded) {
  const pid_t child = fork();
  if (child == 0)
    _exit(0);
  waitpid(child, nullptr, 0);
  const SessionState cases[] = {
      {true, "gemini", "m", "opencode", now(), child},                      // ended
      {false, "gemini", "m", "opencode", now(), getpid()},                  // not running
      {true, "gemini", "m", "opencode", now(), 0},                          // no id
      {true, "gemini", "m", "opencode", now(), -getpid()},                  // negative
      {true, "gemini", "m", "opencode", "2001-01-01T00:00:00Z", getpid()},  // id reused
  };
  for (const SessionState& s : cases) {
    writeState(s);
    const Model m = initialModel(loadStart(env()), false);
    EXPECT_EQ(m.state, stateProvider) << s.PID;
    EXPECT_EQ(m.session, s);
  }
}

// The start ticks in the list of launches count only for the launch they
// name; a recorded launch writes them with it.
TEST_F(Start, StartTicksBelongToTheLaunchTheyName) {
  const SessionState recorded{true, "openai", "o1", "codex", "2026-01-01T00:00:00Z", 4242};
  writeState(recorded);
  SessionState launch = recorded;
  launch.StartTicks = 987654;
  writeFile("launches.json", store::encodeLaunches({launch}));
  SessionState loaded;
  ASSERT_TRUE(store::loadState(home_.str() + "/.tarnwick", loaded));
  EXPECT_EQ(loaded.StartTicks, 987654u);
  launch.PID = 4243;  // another launch's
  writeFile("launches.json", store::encodeLaunches({launch}));
  ASSERT_TRUE(store::loadState(home_.str() + "/.tarnwick", loaded));
  EXPECT_EQ(loaded.StartTicks, 0u);

  SessionState saved = recorded;
  saved.StartTicks = 1234;
  ASSERT_TRUE(store::recordLaunch(home_.str() + "/.tarnwick", saved,
                                  [](const SessionState&) { return false; }));
  SessionState again;
  ASSERT_TRUE(store::loadState(home_.str() + "/.tarnwick", again));
  EXPECT_EQ(again, saved);
  EXPECT_EQ(store::loadLaunches(home_.str() + "/.tarnwick"), std::vector<SessionState>{saved});
}

// A listed agent that ended on its own since the last start is said once,
// on the first screen, and no more; one whose process is still the
// recorded one (in the middle of its exec, its mark not shown yet) has not
// ended, and stays listed.
TEST_F(Start, AListedAgentThatEndedIsSaidOnce) {
  const pid_t child = fork();
  if (child == 0)
    _exit(0);
  waitpid(child, nullptr, 0);
  const SessionState ended{true, "openrouter", "m", "claude", "2026-12-17T10:02:05+01:00", child};
  // A process of this test's own that carries no mark stands for the one
  // in the middle of its exec.
  const pid_t running = fork();
  if (running == 0) {
    pause();
    _exit(0);
  }
  struct Reap {
    pid_t pid;
    ~Reap() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reap{running};
  SessionState starting{true, "openai", "o1", "codex", now(), running};
  starting.StartTicks = process::readProcStat(running)->startTicks;
  writeFile("launches.json", store::encodeLaunches({ended, starting}));
  writeState(ended);
  Model m = initialModel(loadStart(env()), false);
  EXPECT_EQ(m.state, stateProvider);
  EXPECT_EQ(m.notice, "claude (OpenRouter, started 2026-12-17 10:02) has ended");
  EXPECT_EQ(store::loadLaunches(m.configDir), std::vector<SessionState>{starting});
  // state.json keeps its record (the console writes it, not the start).
  SessionState recorded;
  ASSERT_TRUE(store::loadState(m.configDir, recorded));
  EXPECT_EQ(recorded.PID, child);
  m = initialModel(loadStart(env()), false);
  EXPECT_EQ(m.notice, "");

  EXPECT_EQ(endedNotice(ended, "2026-12-17"), "claude (OpenRouter, started 10:02) has ended");
  EXPECT_EQ(endedNotice({true, "nobody", "m", "x\x1b[2J", "\x1b[2J", 5}, "2026-12-17"),
            "An agent has ended");
}

// An agent launch outlives its terminal with tmux and outside tmux: by
// default when the session is remote, else as the user last chose.
TEST_F(Start, TheDurableLaunchFollowsTmuxTheTerminalAndTheUsersChoice) {
  const TempDir withTmux;
  std::filesystem::create_symlink("/usr/bin/tmux", withTmux.path() / "tmux");
  const TempDir withoutTmux;
  const std::string tmuxPath = "PATH=" + withTmux.str();
  const std::string noTmuxPath = "PATH=" + withoutTmux.str();
  const struct {
    std::vector<std::string> env;
    std::optional<bool> remembered;
    Durability durability;
    bool durable;
  } cases[] = {
      {{tmuxPath}, std::nullopt, Durability::Available, false},
      {{tmuxPath, "SSH_CONNECTION=10.0.0.2 5022 10.0.0.1 22"},
       std::nullopt,
       Durability::Available,
       true},
      {{tmuxPath, "SSH_TTY=/dev/pts/3"}, std::nullopt, Durability::Available, true},
      {{tmuxPath, "SSH_TTY=/dev/pts/3"}, false, Durability::Available, false},
      {{tmuxPath}, true, Durability::Available, true},
      {{tmuxPath, "SSH_TTY=/dev/pts/3", "TMUX=/tmp/tmux-0/default,123,0"},
       true,
       Durability::InsideTmux,
       false},
      {{noTmuxPath, "SSH_TTY=/dev/pts/3"}, true, Durability::NoTmux, false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(home_.path() / ".tarnwick" / "preferences.json");
    if (c.remembered)
      writeFile("preferences.json", store::encodeDurablePreference(*c.remembered));
    std::vector<std::string> entries = c.env;
    entries.push_back("HOME=" + home_.str());
    const Model m = initialModel(loadStart(tui::Environment(entries)), false);
    std::string trace;
    for (const std::string& entry : entries)
      trace += entry + " ";
    EXPECT_EQ(m.durability, c.durability) << trace;
    EXPECT_EQ(m.durable, c.durable) << trace;
    // tmux is found inside tmux too: Attach runs it.
    EXPECT_EQ(m.tmux, c.durability == Durability::NoTmux ? "" : withTmux.str() + "/tmux") << trace;
  }
}

TEST_F(Start, PidAsStringIsSkippedButTheRestLoads) {
  writeFile("state.json", R"({"is_running": true, "pid": "1234", "agent": "codex"})");
  const Model m = initialModel(loadStart(env()), false);
  EXPECT_EQ(m.state, stateProvider);
  EXPECT_EQ(m.session.PID, 0);
  EXPECT_EQ(m.session.Agent, "codex");
}

TEST_F(Start, TruncatedStateLoadsNothing) {
  writeFile("state.json", R"({"is_running": true, "agent": "codex", "pid": )");
  const Model m = initialModel(loadStart(env()), false);
  EXPECT_EQ(m.state, stateProvider);
  EXPECT_EQ(m.session, SessionState{});
}

TEST_F(Start, NullSecretsGiveAUsableEmptyMap) {
  writeFile("secrets.json", "null");
  Model m = initialModel(loadStart(env()), false);
  EXPECT_TRUE(m.secrets.empty());
  m.secrets["gemini"] = "AIzaX";
  store::saveSecrets(m.configDir, m.secrets);
  store::Secrets stored;
  store::loadSecrets(m.configDir, stored);
  EXPECT_EQ(stored, (store::Secrets{{"gemini", "AIzaX"}}));
}

TEST_F(Start, SecretsLoaded) {
  writeFile("secrets.json", R"({"openai": 5, "anthropic": "sk-ant-x"})");
  const Model m = initialModel(loadStart(env()), false);
  EXPECT_EQ(m.secrets,
            (std::map<std::string, std::string>{{"anthropic", "sk-ant-x"}, {"openai", ""}}));
}

// A secrets file that group or others could read (restored from a backup,
// written with cat) is the owner's alone once it is read.
TEST_F(Start, ReadableSecretsAreNarrowedToTheOwner) {
  writeFile("secrets.json", R"({"openai": "sk-x"})");
  const std::string path = home_.str() + "/.tarnwick/secrets.json";
  for (mode_t mode : {0644, 0640, 0604}) {
    chmod(path.c_str(), mode);
    const Model m = initialModel(loadStart(env()), false);
    EXPECT_EQ(m.secrets.at("openai"), "sk-x");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << std::oct << mode;
  }
}

}  // namespace
}  // namespace wizard
