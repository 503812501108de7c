// The chaos test: random rounds against the real program. Each round may
// corrupt or replace both files, fill the disk, plant processes that are
// not the agent (with and without a launch's mark) and a real agent, hold
// the key store's lock from another process, then runs one or two
// instances in pseudo-terminals that type random keys and store keys,
// paste without an end, press alt+], stop reading their output for a
// while, and kills them at random moments (mid-save too). Planted agents
// are up to three launches at once (sometimes two of one agent kind), so
// two instances are often two consoles on them, choosing an agent,
// stopping it or setting up another. Sometimes the user's tmux server runs
// with a session of the agent's name that is no launch's, and is stopped
// and continued at random: nothing may freeze on it, and no Stop ends it.
// After every round it checks that no acknowledged key is lost (a
// kept-aside copy counts), that no planted process was signalled (an agent
// only after a Stop on it), that every agent a console said it stopped is
// gone, that every terminal the program could give back was given back,
// and that every file left is valid, secrets.json never readable by group
// or others.
//
//   chaos ROUNDS SEED [--break=lost|foreign|terminal|files|left] [--round=N]
//   (with --round, ROUNDS is not looked at)
//
// Each round draws from its own generator, seeded by SEED and its number,
// so that --round=N plays round N of a run again (alone: what earlier
// rounds left in the files is not there). A count that fails names its
// round and, for a terminal, its instance.
//
// It runs in a mount namespace of its own (as root) with a small file
// system as HOME, so that the disk can be filled. --break sabotages one
// check on purpose, to show that it fails.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "planted.hpp"
#include "processes.hpp"
#include "pty_session.hpp"
#include "store/json_decode.hpp"
#include "store/json_encode.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

// The shell a launch execs, in a directory of this run's own (runs side
// by side must not share it).
std::string gLaunchShell;  // NOLINT: set once in main

// The exit status that tells ctest the run was skipped, not passed.
constexpr int kSkipped = 77;

namespace {

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Counts {
  int lostKeys = 0;
  int foreignSignalled = 0;
  int rawTerminals = 0;
  int badFiles = 0;
  int agentsLeft = 0;  // said to be stopped, still running
  int stopped = 0;     // agents a console said it stopped
  int acknowledged = 0;
  int killedMidRun = 0;
  int launches = 0;
  bool clean() const {
    return lostKeys + foreignSignalled + rawTerminals + badFiles + agentsLeft == 0;
  }
};

struct ProviderRow {
  const char* label;  // as the list shows it
  const char* name;   // as the model list's title names it
  const char* id;
  const char* prefix;
};

constexpr ProviderRow kProviders[] = {
    {"OpenRouter (API Key Required)", "OpenRouter", "openrouter", "sk-or-v1-"},
    {"Anthropic (API Key Required)", "Anthropic", "anthropic", "sk-ant-api03-"},
    {"Google Gemini (API Key Required)", "Google Gemini", "gemini", "AIza"},
    {"OpenAI (API Key Required)", "OpenAI", "openai", "sk-proj-"},
};

class Chaos {
 public:
  Chaos(unsigned seed, std::string sabotage)
      : seed_(seed), sabotage_(std::move(sabotage)), home_(fs::path(kHome)) {}

  void round(int number) {
    std::seed_seq roundSeed{seed_, static_cast<unsigned>(number)};
    random_.seed(roundSeed);
    round_ = number;
    if (getenv("CHAOS_DEBUG"))
      std::fprintf(stderr, "round %d\n", number);
    dir_ = home_ / ".tarnwick";
    fs::create_directories(dir_);
    prepareFiles();
    plantProcesses();  // its records written before the disk may fill
    const bool full = chance(0.15);
    if (full)
      fillDisk();
    if (chance(0.1))
      holdLock();

    if (chance(0.3))
      plantTmuxServer();
    const int instances = chance(0.3) ? 2 : 1;
    std::vector<Instance> running;
    for (int i = 0; i < instances; ++i) {
      running.push_back(startInstance());
      running.back().number = i;
    }
    for (int step = 0; step < 40; ++step) {
      for (Instance& in : running) {
        if (in.ended)
          continue;
        act(in);
      }
    }
    for (Instance& in : running)
      finish(in);
    endTmuxServer();

    if (full)
      fs::remove(home_ / "fill");
    sabotageOnce(number);
    check(number);
    reapPlanted();
  }

  const Counts& counts() const { return counts_; }

  static constexpr const char* kHome = "/tmp/tarnwick-chaos-home";

 private:
  struct Instance {
    std::unique_ptr<PtySession> pty;
    bool ended = false;
    bool killed = false;  // by SIGKILL: nothing can give the terminal back
    int steps = 0;
    int number = 0;  // in its round
  };

  bool chance(double p) { return std::uniform_real_distribution<>(0, 1)(random_) < p; }
  int pick(int n) { return std::uniform_int_distribution<>(0, n - 1)(random_); }

  std::string keyFor(const ProviderRow& p) {
    // As long as the longest provider's shortest keys, so that none is
    // refused as cut short.
    std::string key = p.prefix;
    while (key.size() < 108)
      key += "abcdefghijklmnopqrstuvwxyz0123456789"[pick(36)];
    return key;
  }

  // The files as a careless user, a crash or another program leaves them;
  // the keys acknowledged so far are forgotten when the test itself
  // destroys them.
  void prepareFiles() {
    const fs::path secrets = dir_ / "secrets.json";
    const fs::path state = dir_ / "state.json";
    const int which = pick(10);
    if (getenv("CHAOS_DEBUG"))
      std::fprintf(stderr, " prepare %d\n", which);
    switch (which) {
      case 0:
        writeJunk(secrets);
        break;
      case 1:
        replaceWith(secrets, chance(0.5) ? "[\"sk-or-v1-x\"]" : "{\"openai\": 5}");
        break;
      case 2:
        writeJunk(state);
        break;
      case 3:
        replaceWith(state,
                    "{\"is_running\": true, \"pid\": 1, \"started_at\": \"" + utcNow() + "\"}");
        break;
      case 4:
        // A directory in its place: no key can be stored until it goes.
        fs::remove_all(secrets);
        fs::create_directory(secrets);
        attempts_.clear();
        break;
      case 5:
        if (fs::is_directory(secrets)) {
          fs::remove_all(secrets);
          attempts_.clear();
        }
        break;
      default:
        break;
    }
  }

  void writeJunk(const fs::path& path) {
    std::string junk(static_cast<std::size_t>(pick(300)), '\0');
    for (char& c : junk)
      c = static_cast<char>(pick(256));
    replaceWith(path, junk);
  }

  void replaceWith(const fs::path& path, const std::string& text) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
    writeFile(path, text);
    corrupted_[path.filename()] = text;
    chmod(path.c_str(), 0600);
    if (path.filename() == "secrets.json")
      attempts_.clear();  // the test destroyed them, not the program
  }

  void fillDisk() {
    const int fd = open((home_ / "fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string block(4096, 'f');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0)
      close(fd);
  }

  // Processes that are not the recorded agent: one with no mark, one with
  // another launch's mark; sometimes up to three real agents beside them,
  // listed as launches (the last recorded in state.json), which Stop may
  // end one by one.
  void plantProcesses() {
    planted_.clear();
    planted_.push_back(
        plant({"/bin/sleep", "1000"},
              {.env = {}, .ownGroup = true, .marked = false, .startedAt = utcNow()}));
    planted_.push_back(
        plant({"/bin/sleep", "1001"},
              {.env = {}, .ownGroup = true, .marked = true, .startedAt = "2020-01-01T00:00:00Z"}));
    agents_.clear();
    stopAsked_.clear();
    stopSaid_.clear();
    if (chance(0.4)) {
      // Sometimes a second launch of one agent kind (set up from the
      // first's session): a stop of one must leave the other.
      static constexpr const char* kKinds[] = {"claude", "codex", "opencode"};
      static constexpr const char* kTwice[] = {"claude", "claude", "codex"};
      const auto& kAgents = chance(0.3) ? kTwice : kKinds;
      std::vector<store::SessionState> launches;
      for (int i = 0, n = 1 + pick(3); i < n; ++i) {
        std::string startedAt;
        const pid_t pid =
            plant({"/bin/sleep", "1002"},
                  {.env = {}, .ownGroup = true, .marked = true, .startedAt = {}}, &startedAt);
        agents_.push_back({pid, kAgents[i]});
        launches.push_back({true, "openrouter", "m", kAgents[i], startedAt, pid});
      }
      writeFile(dir_ / "launches.json", store::encodeLaunches(launches));
      acceptedState(launches.back());
    } else if (chance(0.3)) {
      // A record naming a planted process that is not the agent.
      acceptedState(
          store::SessionState{true, "openrouter", "m", "claude", utcNow(), planted_[pick(2)]});
    }
  }

  void acceptedState(const store::SessionState& s) {
    writeFile(dir_ / "state.json",
              "{\"is_running\": true, \"provider\": \"openrouter\", \"model\": \"m\", "
              "\"agent\": \"" +
                  s.Agent + "\", \"started_at\": \"" + s.StartedAt +
                  "\", \"pid\": " + std::to_string(s.PID) + "}");
  }

  // The agent a console's options act on, as its screen shows it: the one
  // agent, or the highlighted row of several.
  static std::string highlightedAgent(const std::string& screen) {
    std::size_t at = screen.find("● Agent ");
    if (at != std::string::npos)
      at += std::string_view("● Agent ").size();
    else if ((at = screen.find("\n●  ")) != std::string::npos)
      at += std::string_view("\n●  ").size();
    else
      return {};
    return screen.substr(at, screen.find(' ', at) - at);
  }

  // What the consoles said they stopped.
  void noteStops(const std::string& screen) {
    for (const Agent& a : agents_) {
      if (screen.find("Stopped " + a.id + ":") != std::string::npos)
        stopSaid_.insert(a.id);
    }
  }

  Instance startInstance() {
    PtyOptions options;
    options.argv = {TARNWICK_TEST_BINARY};
    options.env = {"HOME=" + home_.string(),
                   "TERM=xterm-256color",
                   "SHELL=" + gLaunchShell,
                   "PATH=/usr/bin:/bin",
                   "TARNWICK_LLM_KEY=sk-or-v1-chaos-managed",
                   "TMUX_TMPDIR=" + tmuxDir_.str()};
    Instance in;
    in.pty = std::make_unique<PtySession>(options);
    // The first frame: what a key is judged by from here on is the screen
    // the program is on (the console opens with Stop highlighted).
    in.pty->waitUntil(
        [&] {
          const std::string screen = in.pty->screenText();
          return screen.find("Tarnwick Console") != std::string::npos ||
                 screen.find("Step 1: Choose Provider") != std::string::npos;
        },
        5s);
    return in;
  }

  // One random action: a key, a key typed into the key step (and
  // submitted), a signal, or nothing.
  void act(Instance& in) {
    PtySession& pty = *in.pty;
    pty.pump();
    if (pty.waitExit(0ms)) {
      in.ended = true;
      return;
    }
    const std::string screen = pty.screenText();
    if (screen.find("◇  Enter your API Key:") != std::string::npos ||
        screen.find("Press Enter to use existing key") != std::string::npos) {
      // In the key step only typeKey submits, so that every key stored is
      // one the check knows of; otherwise back, or a key the field ignores.
      if (chance(0.8)) {
        typeKey(in, screen);
      } else if (chance(0.5)) {
        // Back to the list, judged by the list drawn: a frame of the key
        // step read after the esc would have the next key typed into the
        // list, where its letters are keys (and an enter on the managed
        // provider opens the model list with nothing stored).
        pty.write("\x1b");
        pty.waitUntil(
            [&] {
              return pty.waitExit(0ms).has_value() ||
                     pty.screenText().find("Credentials for ") == std::string::npos;
            },
            5s);
      } else {
        pty.write("\x1b[B");
        pty.waitUntil([&] { return pty.unreadInput() == 0; }, 2s);
      }
      return;
    }
    // Mostly back from the confirmation, so that an instance lives on to
    // store keys; sometimes a launch.
    if (screen.find("Ready to Launch") != std::string::npos && chance(0.7)) {
      pty.write("\x1b");
      pty.waitUntil([&] { return pty.unreadInput() == 0; }, 2s);
      return;
    }
    static const std::vector<std::string> kKeys = {
        "\x1b[B", "\x1b[A", "j", "k", "\r", "\r", "\r", "\x1b", "x", "\t", "\x1b[Z", "y", "y"};
    const int what = pick(200);
    if (what >= 7 && what < 10) {
      // A link cut mid-paste (a paste whose end never comes), alt+] (the
      // start of a terminal's reply), or a reader stalled at the quit (the
      // buffer filled, then a quit; the end reads it all again). A stall
      // earlier would leave this test reading frames the program drew
      // before its last keys, and judging its keys by them.
      if (what == 7) {
        pty.write("\x1b[200~pasted-then-cut");
      } else if (what == 8) {
        pty.write("\x1b]");
      } else {
        pty.fillOutputBuffer();
        kill(pty.pid(), chance(0.5) ? SIGTERM : SIGINT);
      }
      return;
    }
    if (what >= 10 && what < 14 && tmuxServer_ > 0) {
      // The user's tmux server stops (a debugger, kill -STOP) or goes on:
      // nothing may freeze on it.
      kill(tmuxServer_, tmuxStopped_ ? SIGCONT : SIGSTOP);
      tmuxStopped_ = !tmuxStopped_;
      return;
    }
    if (what < 2) {
      kill(pty.pid(), SIGKILL);
      in.killed = true;
      ++counts_.killedMidRun;
    } else if (what < 5) {
      const int signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGINT};
      kill(pty.pid(), signals[pick(6)]);
    } else if (what < 7) {
      pty.write("q");
    } else {
      // An enter on Stop asks; a `y` on that question may end the
      // highlighted agent, and only that one. The question is answered
      // often enough for stops to happen.
      const bool asked = screen.find("y stops it") != std::string::npos;
      const std::string key =
          asked && chance(0.6)
              ? std::string("y")
              : kKeys[static_cast<std::size_t>(pick(static_cast<int>(kKeys.size())))];
      if (key == "y" && asked)
        stopAsked_.insert(highlightedAgent(screen));
      pty.write(key);
      pty.waitUntil([&] { return pty.unreadInput() == 0; }, 2s);
      // The screen read before the key may be a frame behind (the console
      // highlights what the last key chose once it draws): an enter on the
      // console is judged by what it led to, the stop's own words included.
      if ((key == "\r" || (key == "y" && asked)) &&
          screen.find("Tarnwick Console") != std::string::npos) {
        pty.waitUntil(
            [&] {
              const std::string now = pty.screenText();
              return pty.waitExit(0ms).has_value() || now.find("Stopped ") != std::string::npos ||
                     (key == "\r" && now.find("y stops it") != std::string::npos) ||
                     now.find("had already ended") != std::string::npos ||
                     now.find("Step 1: Choose Provider") != std::string::npos;
            },
            10s);
        // The question is up, about the agent highlighted now: a `y` sent
        // later may answer it even when the screen read before it is a
        // frame behind and does not show the question yet.
        const std::string now = pty.screenText();
        if (now.find("y stops it") != std::string::npos)
          stopAsked_.insert(highlightedAgent(now));
      }
    }
    pty.pump();
    noteStops(pty.screenText());
    if (pty.screenText().find("Launching agent") != std::string::npos ||
        pty.screenText().find("Dropping into shell") != std::string::npos)
      ++counts_.launches;
  }

  // Types a key of the provider on screen and submits it; sometimes kills
  // the program right after the enter, while it saves. A key counts as
  // acknowledged once its provider's model list shows without "Key not
  // saved" (another provider's list means the keys went elsewhere).
  void typeKey(Instance& in, const std::string& screen) {
    const ProviderRow* row = nullptr;
    for (const ProviderRow& p : kProviders) {
      if (screen.find(std::string("Credentials for ") + p.id) != std::string::npos)
        row = &p;
    }
    if (row == nullptr)
      return;
    PtySession& pty = *in.pty;
    const std::string key = keyFor(*row);
    pty.write("\x05\x15");  // ctrl+e, ctrl+u: the field emptied first
    pty.write(key);
    pty.waitUntil([&] { return pty.unreadInput() == 0; }, 2s);
    pty.write("\r");
    if (chance(0.1)) {
      attempts_.push_back({row->id, key, false});
      // Mid-save: the enter is read, and the program is killed at once.
      pty.waitUntil([&] { return pty.unreadInput() == 0; }, 2s);
      kill(pty.pid(), chance(0.5) ? SIGKILL : SIGTERM);
      in.killed = true;
      ++counts_.killedMidRun;
      return;
    }
    const std::string modelList = std::string("Step 2: Choose Model (") + row->name + ")";
    const bool answered = pty.waitUntil(
        [&] {
          const std::string now = pty.screenText();
          return now.find(modelList) != std::string::npos ||
                 now.find("Key not saved") != std::string::npos;
        },
        5s);
    const bool acknowledged =
        answered && pty.screenText().find("Key not saved") == std::string::npos;
    attempts_.push_back({row->id, key, acknowledged});
    if (acknowledged)
      ++counts_.acknowledged;
  }

  void finish(Instance& in) {
    PtySession& pty = *in.pty;
    if (!in.ended && !in.killed)
      kill(pty.pid(), chance(0.5) ? SIGTERM : SIGHUP);
    const auto status = pty.waitExit(10s);
    if (!status) {
      kill(pty.pid(), SIGKILL);
      pty.waitExit(5s);
      ++counts_.rawTerminals;
      std::fprintf(stderr, "round %d, instance %d: it did not end after a signal\n", round_,
                   in.number);
      return;
    }
    // A launch replaced the program by the chaos shell, which ends at once;
    // SIGKILL gives nothing a chance to restore.
    const bool killedHard = !status->exited && status->signal == SIGKILL;
    if (!killedHard &&
        (pty.altScreen() || !pty.cursorVisible() || !sameModes(pty.modes(), pty.initialModes()))) {
      ++counts_.rawTerminals;
      std::fprintf(stderr,
                   "round %d, instance %d: its terminal was left raw (status %d, signal %d)\n",
                   round_, in.number, status->code, status->signal);
    }
    // What a killed instance was writing goes with its own process.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename();
      if (killedHard && name.find(".tmp" + std::to_string(pty.pid()) + ".") != std::string::npos)
        fs::remove(entry.path());
    }
  }

  void sabotageOnce(int number) {
    if (sabotage_.empty() || number != 0)
      return;
    if (sabotage_ == "lost") {
      attempts_.push_back({"openai", "sk-proj-never-stored", true});
    } else if (sabotage_ == "foreign") {
      kill(planted_[0], SIGTERM);
    } else if (sabotage_ == "terminal") {
      ++counts_.rawTerminals;  // a terminal the check is told was left raw
    } else if (sabotage_ == "left") {
      // A stop said of a process that runs on.
      agents_.push_back({planted_[0], "sabotage"});
      stopSaid_.insert("sabotage");
      stopAsked_.insert("sabotage");
    } else if (sabotage_ == "files") {
      writeFile(dir_ / "secrets.json", "{}");
      chmod((dir_ / "secrets.json").c_str(), 0644);
    }
  }

  void check(int number) {
    // Every key acknowledged is in secrets.json or a kept-aside copy, or a
    // key submitted later for the same provider (acknowledged or not: an
    // instance killed mid-save may still have written it) took its place.
    std::vector<std::string> texts;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename();
      if (name == "secrets.json" || name.rfind("secrets.json.invalid-", 0) == 0) {
        if (auto text = readFile(entry.path()))
          texts.push_back(*text);
      }
    }
    auto present = [&texts](const std::string& key) {
      return std::any_of(texts.begin(), texts.end(), [&key](const std::string& t) {
        return t.find("\"" + key + "\"") != std::string::npos;
      });
    };
    for (std::size_t i = 0; i < attempts_.size(); ++i) {
      const Attempt& a = attempts_[i];
      if (!a.acknowledged || present(a.key))
        continue;
      const bool replaced = std::any_of(
          attempts_.begin() + static_cast<std::ptrdiff_t>(i) + 1, attempts_.end(),
          [&](const Attempt& later) { return later.provider == a.provider && present(later.key); });
      if (!replaced) {
        ++counts_.lostKeys;
        std::fprintf(stderr, "round %d: the acknowledged %s key %s is gone\n", number,
                     a.provider.c_str(), a.key.c_str());
        if (getenv("CHAOS_DEBUG")) {
          for (const Attempt& b : attempts_)
            std::fprintf(stderr, "  attempt %s %s %d\n", b.provider.c_str(), b.key.c_str(),
                         b.acknowledged);
          for (const std::string& t : texts)
            std::fprintf(stderr, "  file: %s\n", t.c_str());
          for (const auto& entry : fs::directory_iterator(dir_))
            std::fprintf(stderr, "  entry %s\n", entry.path().filename().c_str());
        }
      }
    }
    // A key reported lost is not reported again.
    std::erase_if(attempts_, [&](const Attempt& a) { return a.acknowledged && !present(a.key); });
    // Nothing planted was signalled (the recorded agent may be stopped). A
    // signal sent is taken at once, but not within the sender's call: the
    // look gives it a moment.
    for (pid_t pid : planted_) {
      if (waitUntilTrue([pid] { return processGone(pid); }, 100ms)) {
        ++counts_.foreignSignalled;
        std::fprintf(stderr, "round %d: planted process %d was signalled\n", number, pid);
      }
    }
    // An agent is signalled only after an enter on Stop with it highlighted,
    // and one that a console said it stopped is gone (the stop's grace is
    // 2 s).
    // With two launches of one kind, a stop said of it ends at least one.
    const auto launchesOf = [this](const std::string& id) {
      return std::count_if(agents_.begin(), agents_.end(),
                           [&id](const Agent& b) { return b.id == id; });
    };
    std::set<std::string> counted;
    for (const Agent& a : agents_) {
      if (stopSaid_.contains(a.id) && launchesOf(a.id) > 1) {
        if (!counted.insert(a.id).second)
          continue;
        ++counts_.stopped;
        const bool oneGone = waitUntilTrue(
            [&] {
              return std::any_of(agents_.begin(), agents_.end(), [&](const Agent& b) {
                return b.id == a.id && processGone(b.pid);
              });
            },
            10s);
        if (!oneGone) {
          ++counts_.agentsLeft;
          std::fprintf(stderr, "round %d: %s was said to be stopped and runs\n", number,
                       a.id.c_str());
        }
      } else if (stopSaid_.contains(a.id)) {
        ++counts_.stopped;
        if (!waitUntilTrue([&a] { return processGone(a.pid); }, 10s)) {
          ++counts_.agentsLeft;
          std::fprintf(stderr, "round %d: %s was said to be stopped and runs\n", number,
                       a.id.c_str());
        }
      } else if (!stopAsked_.contains(a.id) &&
                 waitUntilTrue([&a] { return processGone(a.pid); }, 100ms)) {
        ++counts_.foreignSignalled;
        std::fprintf(stderr, "round %d: agent %s was signalled without a stop\n", number,
                     a.id.c_str());
      }
    }
    // Every file left is valid; secrets readable by their owner only.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename();
      struct stat st {};
      if (lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        continue;
      const auto text = readFile(entry.path());
      // What the test itself broke and the program has not written since.
      if (text && corrupted_.contains(name) && corrupted_[name] == *text)
        continue;
      bool valid = text.has_value();
      if (name == "secrets.json") {
        valid = valid && store::readSecretsFile(*text).exact && (st.st_mode & 077) == 0;
      } else if (name.rfind("secrets.json.invalid-", 0) == 0) {
        valid = valid && (st.st_mode & 077) == 0;
      } else if (name == "state.json") {
        store::SessionState session;
        valid = valid && store::decodeState(*text, session);
      } else if (name == "launches.json") {
        valid = valid && store::decodeLaunches(*text).has_value();
      } else if (name.find(".tmp") != std::string::npos) {
        valid = false;  // a temporary file of an instance that was not killed
      }
      if (!valid) {
        ++counts_.badFiles;
        std::fprintf(stderr, "round %d: %s is not valid\n", number, name.c_str());
      }
    }
  }

  // tmux as the user runs it (a server of theirs, found by TMUX_TMPDIR),
  // with what it printed.
  DetachedResult userTmux(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"/usr/bin/tmux"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runDetached(argv, {"TMUX_TMPDIR=" + tmuxDir_.str(), "PATH=/usr/bin:/bin"}, 10s);
  }

  // The user's tmux server with a session of the agent's name that is not
  // a launch's: Stop must leave it. Its pane is planted (never signalled).
  void plantTmuxServer() {
    if (userTmux({"-f", "/dev/null", "new-session", "-d", "-s", "tarnwick-claude", "sleep 1003"})
            .status.code != 0)
      return;
    const DetachedResult pids = userTmux({"list-panes", "-a", "-F", "#{pid} #{pane_pid}"});
    if (std::sscanf(pids.output.c_str(), "%d %d", &tmuxServer_, &tmuxPane_) != 2) {
      tmuxServer_ = tmuxPane_ = -1;
      return;
    }
  }

  void endTmuxServer() {
    if (tmuxServer_ <= 0)
      return;
    kill(tmuxServer_, SIGCONT);
    tmuxStopped_ = false;
    const bool paneLived = !processGone(tmuxPane_);
    userTmux({"kill-server"});
    if (!paneLived) {
      ++counts_.foreignSignalled;
      std::fprintf(stderr, "round %d: the user's tmux session tarnwick-claude was ended\n", round_);
    }
    tmuxServer_ = tmuxPane_ = -1;
  }

  // Another process holds the key store's lock through the round: saves
  // fail after a moment and say so; nothing freezes.
  void holdLock() {
    const std::string lock = (dir_ / "secrets.lock").string();
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      execl("/usr/bin/flock", "flock", lock.c_str(), "/bin/sleep", "1000", nullptr);
      _exit(127);
    }
    if (pid > 0)
      lockHolder_ = pid;
  }

  void reapPlanted() {
    if (lockHolder_ > 0) {
      kill(-lockHolder_, SIGKILL);
      waitpid(lockHolder_, nullptr, 0);
      lockHolder_ = -1;
    }
    for (pid_t pid : planted_) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    for (const Agent& a : agents_) {
      if (a.id == "sabotage")
        continue;  // planted_[0], reaped above
      kill(-a.pid, SIGKILL);
      waitpid(a.pid, nullptr, 0);
    }
    // A junk state.json written by the test is left for the next round;
    // a corrupted one that the program could not use stays as it was.
  }

  unsigned seed_;
  int round_ = 0;
  std::mt19937 random_;
  std::string sabotage_;
  fs::path home_;
  fs::path dir_;
  std::vector<pid_t> planted_;
  struct Agent {
    pid_t pid;
    std::string id;
  };
  std::vector<Agent> agents_;        // the planted launches' agents
  std::set<std::string> stopAsked_;  // agents a `y` on Stop's question was pressed for
  std::set<std::string> stopSaid_;   // agents a console said it stopped
  pid_t lockHolder_ = -1;
  TempDir tmuxDir_;        // where the user's tmux server listens
  pid_t tmuxServer_ = -1;  // the user's tmux server, when one runs this round
  pid_t tmuxPane_ = -1;    // its pane, not a launch's
  bool tmuxStopped_ = false;
  struct Attempt {
    std::string provider;
    std::string key;
    bool acknowledged;
  };
  std::vector<Attempt> attempts_;                 // keys submitted, in order
  std::map<std::string, std::string> corrupted_;  // file name: what the test wrote there
  Counts counts_;
};

// The run in a mount namespace of its own, with a small file system as
// HOME that a round can fill.
bool privateHome() {
  if (unshare(CLONE_NEWNS) != 0)
    return false;
  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  fs::create_directories(Chaos::kHome);
  return mount("tmpfs", Chaos::kHome, "tmpfs", 0, "size=1m,mode=0755") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1;
  std::string sabotage;
  int only = -1;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--break=", 0) == 0)
      sabotage = arg.substr(8);
    if (arg.rfind("--round=", 0) == 0)
      only = std::atoi(arg.c_str() + 8);
  }
  // The shell a launch execs: it ends at once, as a launch under test should.
  const testing_support::TempDir shellDir;
  gLaunchShell = (shellDir.path() / "sh").string();
  writeFile(gLaunchShell, "#!/bin/sh\nexit 0\n");
  chmod(gLaunchShell.c_str(), 0755);
  if (geteuid() != 0 || !privateHome()) {
    std::printf("chaos: skipped: a private mount of a small file system needs root\n");
    return kSkipped;
  }
  Chaos chaos(seed, sabotage);
  const auto started = std::chrono::steady_clock::now();
  if (only >= 0) {
    chaos.round(only);
  } else {
    for (int round = 0; round < rounds; ++round)
      chaos.round(round);
  }
  const Counts& c = chaos.counts();
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
          .count();
  std::printf(
      "chaos: %d rounds, seed %u, %lld s: %d keys acknowledged, %d launches, %d instances killed "
      "mid-run, %d agents stopped; lost keys %d, foreign processes signalled %d, raw terminals "
      "%d, bad files %d, agents left after Stop %d\n",
      rounds, seed, static_cast<long long>(seconds), c.acknowledged, c.launches, c.killedMidRun,
      c.stopped, c.lostKeys, c.foreignSignalled, c.rawTerminals, c.badFiles, c.agentsLeft);
  return c.clean() ? 0 : 1;
}
