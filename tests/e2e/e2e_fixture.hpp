// The fixture of the end-to-end tests: the real program in a pseudo-terminal
// with a fresh HOME and an explicit environment.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "api_keys.hpp"
#include "planted.hpp"
#include "process/proc.hpp"
#include "process/process_tree.hpp"
#include "processes.hpp"
#include "pty_session.hpp"
#include "store/store.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"
#include "text.hpp"

namespace testing_support {

inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
// A key longer than the key field shows as this many stars, the field full.
inline constexpr std::size_t kKeyFieldStars = 40;

// Child processes started by a test, killed and reaped when it ends.
class Children {
 public:
  ~Children() {
    for (pid_t pid : pids_) {
      kill(-pid, SIGKILL);  // the child's whole process group
      waitpid(pid, nullptr, 0);
    }
    for (pid_t group : groups_)
      kill(-group, SIGKILL);
  }
  // A process as a launch leaves it: its environment carries the mark of a
  // launch with its own id and the start time, taken once it exists, which
  // goes to `startedAt` (argv[0] is found in /usr/bin).
  pid_t plantAgent(std::vector<std::string> argv, std::string& startedAt) {
    if (argv[0].find('/') == std::string::npos)
      argv[0] = "/usr/bin/" + argv[0];
    const pid_t pid = plant(
        argv, {.env = {"PATH=/usr/bin:/bin"}, .ownGroup = true, .marked = true, .startedAt = {}},
        &startedAt);
    pids_.push_back(pid);
    return pid;
  }
  pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    char* env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned = posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), env);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
      return -1;
    pids_.push_back(pid);
    return pid;
  }
  // Reaps a child that the program under test stopped; true when it died of
  // SIGTERM or SIGKILL. Whatever is left of its process group still goes at
  // the end.
  bool reapKilled(pid_t pid) {
    int status = 0;
    pid_t reaped = 0;
    // Bounded: a child the program failed to stop fails the test, not hangs it.
    waitUntilTrue([&] { return (reaped = waitpid(pid, &status, WNOHANG)) != 0; },
                  std::chrono::seconds(30));
    if (reaped != pid)
      return false;
    pids_.erase(std::remove(pids_.begin(), pids_.end(), pid), pids_.end());
    groups_.push_back(pid);
    return WIFSIGNALED(status) && (WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGKILL);
  }

 private:
  std::vector<pid_t> pids_;
  std::vector<pid_t> groups_;
};

// A tmux server of the test's own (its socket in a directory of the
// test's), killed with every session in it when the test ends, also when
// an assertion ended it early.
class TmuxServer {
 public:
  TmuxServer() = default;
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;
  ~TmuxServer() { run({"kill-server"}); }

  // What points tmux, and the program under test, at this server.
  std::string environment() const { return "TMUX_TMPDIR=" + dir_.str(); }

  // Runs tmux with `args` against this server; its exit status.
  int run(const std::vector<std::string>& args) const { return ask(args).status.code; }

  // The same, with what it printed.
  DetachedResult ask(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"/usr/bin/env", environment(), "PATH=/usr/bin:/bin", "tmux"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runDetached(argv, {}, std::chrono::seconds(30));
  }

 private:
  TempDir dir_;
};

// A state.json as a launch writes it, for an OpenRouter launch of `agent`.
inline std::string stateJson(bool running, pid_t pid, const std::string& agent,
                             const std::string& startedAt) {
  return "{\n  \"is_running\": " + std::string(running ? "true" : "false") +
         ",\n  \"provider\": \"openrouter\",\n  \"model\": \"anthropic/claude-sonnet-4.6\",\n"
         "  \"agent\": \"" +
         agent + "\",\n  \"started_at\": \"" + startedAt +
         "\",\n  \"pid\": " + std::to_string(pid) + "\n}";
}

// What a launch's command text and the stand-in agents use, and nothing
// else, linked into `dir` from /usr/bin (all but `except`): an agent
// installed on the machine is never found.
inline void linkLaunchTools(const std::filesystem::path& dir, std::string_view except = {}) {
  for (const char* tool : {"env", "sleep", "cat", "tmux"}) {
    if (tool != except)
      std::filesystem::create_symlink(std::filesystem::path("/usr/bin") / tool, dir / tool);
  }
}

// Answers the question that enter on Stop asks: once it shows, `y`. Keys
// are written, not pressed, where the terminal's process may be a shell
// that started the program.
inline void confirmStop(PtySession& pty, bool pressed = true) {
  ASSERT_TRUE(pty.waitForText("y stops it")) << pty.screenText();
  if (pressed) {
    pty.press("y");
  } else {
    pty.write("y");
  }
}

// Whether a process carries the mark of the launch made by `launched` (the
// process that ran the program and became the shell).
inline bool marksLaunchOf(pid_t pid, pid_t launched) {
  const auto mark = process::environmentValue(pid, process::kLaunchMarkVariable);
  return mark && mark->starts_with(std::to_string(launched) + "@");
}

// Ends a launched program (by now the shell or the agent) and everything
// it started: what is below it, and what carries its launch's mark (an
// agent's daemon that left its parent).
inline void endLaunch(PtySession& pty) {
  std::vector<pid_t> launch = descendantsOf(pty.pid());
  for (const auto& [pid, parent] : processParents()) {
    if (marksLaunchOf(pid, pty.pid()))
      launch.push_back(pid);
  }
  for (pid_t pid : launch)
    kill(pid, SIGKILL);
  kill(pty.pid(), SIGKILL);
  pty.waitExit();
}

class ProgramTest : public ::testing::Test {
 protected:
  // The program with HOME set to this test's fresh directory.
  std::unique_ptr<PtySession> start(std::vector<std::string> env = {"TERM=xterm-256color"},
                                    int columns = 120, int rows = 50) {
    env.push_back("HOME=" + home_.str());
    PtyOptions options;
    options.argv = runsThrough_;
    options.argv.push_back(TARNWICK_BINARY);
    options.env = hasPath(env) ? std::move(env) : baseEnvironment(std::move(env));
    options.columns = columns;
    options.rows = rows;
    return std::make_unique<PtySession>(options);
  }

  // The program ended with status 0 and gave the terminal back whole.
  static void expectCleanExit(PtySession& pty) {
    const auto status = pty.waitExit();
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    EXPECT_FALSE(pty.altScreen());
    EXPECT_TRUE(pty.cursorVisible());
    EXPECT_TRUE(sameModes(pty.modes(), pty.initialModes()));
    expectGivenBack(pty.rawOutput());
  }

  // The output ends with the terminal given back whole: the keyboard mode
  // popped, bracketed paste off, the cursor shown, the main screen back,
  // and nothing taken again after that.
  static void expectGivenBack(const std::string& raw) {
    constexpr std::string_view kGiveBack = "\x1b[<u\x1b[?2004l\x1b[?25h\x1b[?1049l";
    const std::size_t at = raw.rfind(kGiveBack);
    ASSERT_NE(at, std::string::npos) << "no give-back sequence";
    for (std::string_view taken : {"\x1b[>0u", "\x1b[?2004h", "\x1b[?25l", "\x1b[?1049h"})
      EXPECT_EQ(raw.find(taken, at), std::string::npos) << "taken again after the give-back";
  }

  std::filesystem::path configDir() const { return home_.path() / ".tarnwick"; }

  // The keys in secrets.json, as the program reads them back.
  store::Secrets storedKeys() const {
    store::Secrets keys;
    store::loadSecrets(configDir().string(), keys);
    return keys;
  }

  TempDir home_;
  // A program that execs the one under test, with its words (empty: none).
  std::vector<std::string> runsThrough_;

 private:
  static bool hasPath(const std::vector<std::string>& env) {
    for (const auto& e : env) {
      if (e.rfind("PATH=", 0) == 0)
        return true;
    }
    return false;
  }
};

}  // namespace testing_support
