// Start-up, key latency, bytes per key, quit time and peak memory of full-
// screen programs in a fresh pseudo-terminal, side by side with peers that
// do the same kind of job and with the floor: the cost of spawning a
// process that writes the same first frame, and of a key echoed back.
//
// Usage: pty_bench <tarnwick binary> [runs] [keys] [another tarnwick binary]
// The last one, an earlier build say, runs interleaved with the others as
// "tarnwick-other", so before and after are measured in the same run.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 120;
constexpr int kRows = 40;
constexpr int kQuietMs = 40;  // output is complete once the terminal is quiet this long

double nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Contender {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> env;  // on top of the common environment
  std::string marker;            // text that the first frame ends with (or holds)
  bool keys = true;              // measure key latency
  std::string down = "\x1bOB", up = "\x1bOA";
  std::string quit = "q";  // empty: nothing to quit, the process is killed
  bool answers = true;     // the terminal answers the device-attributes query
  bool light = false;      // and, before that, its background colour: white
};

struct Sample {
  double firstFrameMs = NAN;
  double firstFrameBytes = NAN;
  std::vector<double> keyFirstMs, keyLastMs, keyBytes;
  double quitMs = NAN;
  double peakKiB = NAN;
  int exitStatus = -1;
};

class Pty {
 public:
  Pty(const Contender& command, const std::vector<std::string>& env)
      : answeredAttributes_(!command.answers), light_(command.light) {
    winsize size{};
    size.ws_col = kColumns;
    size.ws_row = kRows;
    std::vector<char*> argv, envp;
    for (const auto& a : command.argv)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env)
      envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    start_ = nowMs();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~Pty() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  double start() const { return start_; }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

  // Reads until `marker` has arrived (when given) and the terminal has been
  // quiet for a while; returns the times of the first and the last byte.
  std::pair<double, double> readAnswer(const std::string& marker, std::size_t from,
                                       double deadlineMs = 10000) {
    double first = NAN, last = NAN;
    const double until = nowMs() + deadlineMs;
    bool seenMarker = marker.empty();
    while (nowMs() < until) {
      pollfd fd{master_, POLLIN, 0};
      const bool waitingForMore = !seenMarker || std::isnan(first);
      const int ready = poll(&fd, 1, waitingForMore ? 100 : kQuietMs);
      if (ready <= 0) {
        if (!waitingForMore)
          break;
        continue;
      }
      char buffer[65536];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0)
        break;
      const double t = nowMs();
      if (std::isnan(first))
        first = t;
      last = t;
      output_.append(buffer, n);
      answerDeviceAttributes();
      if (!seenMarker && output_.find(marker, from) != std::string::npos)
        seenMarker = true;
    }
    return {first, last};
  }

  void write(const std::string& bytes) {
    [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size());
  }

  // Nearly every terminal answers the primary device attributes query; so
  // does this one, once, as a VT220-class terminal would, unless it plays
  // one that answers nothing.
  void answerDeviceAttributes() {
    if (!answeredAttributes_ && output_.find("\x1b[c") != std::string::npos) {
      // A terminal that answers the background query answers before the
      // fence: the frame after it is drawn in the light theme.
      if (light_ && output_.find("\x1b]11;?") != std::string::npos)
        write("\x1b]11;rgb:ffff/ffff/ffff\x1b\\");
      write("\x1b[?62;22c");
      answeredAttributes_ = true;
    }
  }

  // Waits for the process to end, draining its output; returns the time.
  double waitExit(int& status) {
    for (;;) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        reaped_ = true;
        return nowMs();
      }
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 0) > 0) {
        char buffer[65536];
        if (read(master_, buffer, sizeof buffer) <= 0) {
          waitpid(pid_, &status, 0);
          reaped_ = true;
          return nowMs();
        }
      } else {
        struct timespec pause {
          0, 20000
        };
        nanosleep(&pause, nullptr);
      }
    }
  }

 private:
  int master_ = -1;
  bool answeredAttributes_ = false;
  bool light_ = false;
  pid_t pid_ = -1;
  double start_ = 0;
  bool reaped_ = false;
  std::string output_;
};

double peakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::atof(line.c_str() + 6);
  }
  return NAN;
}

Sample runOnce(const Contender& command, const std::vector<std::string>& env, int keys) {
  Sample s;
  Pty pty(command, env);
  auto [first, last] = pty.readAnswer(command.marker, 0);
  s.firstFrameMs = last - pty.start();
  s.firstFrameBytes = static_cast<double>(pty.output().size());
  if (command.keys) {
    for (int i = 0; i < keys; ++i) {
      const std::size_t before = pty.output().size();
      const double sent = nowMs();
      pty.write(i % 2 == 0 ? command.down : command.up);
      auto [kFirst, kLast] = pty.readAnswer("", before, 2000);
      s.keyFirstMs.push_back(kFirst - sent);
      s.keyLastMs.push_back(kLast - sent);
      s.keyBytes.push_back(static_cast<double>(pty.output().size() - before));
    }
  }
  s.peakKiB = peakKiB(pty.pid());
  int status = 0;
  if (command.quit.empty()) {
    kill(pty.pid(), SIGKILL);  // a floor: no quit to measure
    pty.waitExit(status);
    s.exitStatus = 0;
    return s;
  }
  const double sent = nowMs();
  pty.write(command.quit);
  s.quitMs = pty.waitExit(status) - sent;
  s.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return s;
}

double percentile(std::vector<double> values, double p) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
               values.end());
  if (values.empty())
    return NAN;
  std::sort(values.begin(), values.end());
  const double index = p * (values.size() - 1);
  const auto low = static_cast<std::size_t>(std::floor(index));
  const auto high = static_cast<std::size_t>(std::ceil(index));
  return values[low] + (values[high] - values[low]) * (index - low);
}

std::string fmt(double v, int decimals = 2) {
  if (std::isnan(v))
    return "-";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

}  // namespace

// The child of the "floor-poll" command: a key answered the way a program
// that must also watch for signals reads its terminal, through poll() on the
// terminal and a pipe, then read(), then one write of a redrawn row.
int pollEcho() {
  termios modes{};
  tcgetattr(0, &modes);
  cfmakeraw(&modes);
  modes.c_oflag |= OPOST;
  tcsetattr(0, TCSANOW, &modes);
  int pipeFds[2];
  if (pipe(pipeFds) != 0)
    return 1;
  [[maybe_unused]] auto ready = write(1, "ready", 5);
  const std::string row = "\x1b[15;1H\x1b[1;38;5;43m" + std::string(90, 'x') + "\x1b[0m\x1b[K";
  for (;;) {
    pollfd fds[2] = {{pipeFds[0], POLLIN, 0}, {0, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0)
      continue;
    char buffer[4096];
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0)
      return 0;
    [[maybe_unused]] auto written = write(1, row.data(), row.size());
  }
}

// Enter on "Ready to Launch" to the agent's first output, with the agent
// in this terminal (direct) or in a tmux session of its own (durable): the
// program walked to Claude Code through the managed provider, a stand-in
// agent that prints a line. NAN when a step did not show.
double launchOnce(const std::string& tarnwick, std::vector<std::string> env,
                  const std::filesystem::path& home, bool durable) {
  std::filesystem::create_directories(home / ".tarnwick");
  std::ofstream(home / ".tarnwick" / "preferences.json")
      << "{\n  \"durable\": " << (durable ? "true" : "false") << "\n}";
  env.push_back("HOME=" + home.string());
  Contender c{"launch", {tarnwick}, {}, "Choose Provider"};
  Pty pty(c, env);
  pty.readAnswer(c.marker, 0);
  const std::pair<const char*, const char*> steps[] = {{"\x1bOA", "●  Tarnwick (Managed)"},
                                                       {"\r", "Step 2"},
                                                       {"\r", "Step 3"},
                                                       {"\x1bOB", "●  Claude Code"},
                                                       {"\r", "Ready to Launch"}};
  for (const auto& [key, shown] : steps) {
    const std::size_t before = pty.output().size();
    pty.write(key);
    pty.readAnswer(shown, before);
    if (pty.output().find(shown, before) == std::string::npos)
      return NAN;
  }
  const std::size_t before = pty.output().size();
  const double sent = nowMs();
  pty.write("\r");
  double shownAt = NAN;
  // The time the agent's line arrived, not the end of the quiet after it.
  while (std::isnan(shownAt) && nowMs() < sent + 10000) {
    const auto [first, last] = pty.readAnswer("", pty.output().size(), 50);
    if (pty.output().find("AGENT-UP", before) != std::string::npos)
      shownAt = last;
  }
  if (durable) {
    const std::string socket = (home / ".tarnwick" / "tmux" / "tarnwick-claude").string();
    const pid_t killer = fork();
    if (killer == 0) {
      execl("/usr/bin/tmux", "tmux", "-S", socket.c_str(), "kill-server", nullptr);
      _exit(127);
    }
    waitpid(killer, nullptr, 0);
  }
  return shownAt - sent;
}

// The floor of a launch: the user's shell starting the agent itself,
// spawn to the agent's first output.
double shellOnce(std::vector<std::string> env, const std::filesystem::path& home) {
  env.push_back("HOME=" + home.string());
  Contender c{"shell", {"/bin/sh", "-c", "claude"}, {}, "AGENT-UP"};
  Pty pty(c, env);
  const auto [first, last] = pty.readAnswer("AGENT-UP", 0, 10000);
  return pty.output().find("AGENT-UP") != std::string::npos ? last - pty.start() : NAN;
}

// A Claude Code state of about `bytes`, as a long-used machine has: many
// projects, each with its history.
std::string claudeState(std::size_t bytes) {
  std::string text = "{\n  \"numStartups\": 412,\n  \"projects\": {";
  for (int i = 0; text.size() < bytes; ++i) {
    text += std::string(i == 0 ? "" : ",") + "\n    \"/srv/project-" + std::to_string(i) +
            "\": {\n      \"allowedTools\": [],\n      \"history\": [\n        {\n"
            "          \"display\": \"" +
            std::string(400, 'h') +
            "\",\n          \"pastedContents\": {}\n        }\n      ],\n"
            "      \"hasTrustDialogAccepted\": true\n    }";
  }
  return text + "\n  }\n}";
}

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--poll-echo")
    return pollEcho();
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <tarnwick binary> [runs] [keys] [another tarnwick binary]\n",
                 argv[0]);
    return 2;
  }
  const std::string tarnwick = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
  const int keys = argc > 3 ? std::atoi(argv[3]) : 20;
  const std::string other = argc > 4 ? argv[4] : "";

  const auto work =
      std::filesystem::temp_directory_path() / ("tarnwick-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  const std::vector<std::string> common = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                           "PATH=/usr/local/bin:/usr/bin:/bin", "SHELL=/bin/sh"};
  auto envWith = [&](const std::vector<std::string>& extra, const std::string& home) {
    std::vector<std::string> env = common;
    env.push_back("HOME=" + home);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  };

  // The first frame of the program, recorded once, for the floor to replay.
  const std::string frameFile = (work / "first-frame").string();
  {
    const auto home = work / "record-home";
    std::filesystem::create_directories(home);
    Contender probe{"probe", {tarnwick}, {}, "╯"};
    Pty pty(probe, envWith({}, home.string()));
    pty.readAnswer(probe.marker, 0);
    std::ofstream(frameFile, std::ios::binary) << pty.output();
    pty.write("q");
    int status;
    pty.waitExit(status);
  }

  const std::vector<std::string> menu = {"Choose Provider",
                                         "20",
                                         "70",
                                         "5",
                                         "openrouter",
                                         "OpenRouter",
                                         "anthropic",
                                         "Anthropic",
                                         "gemini",
                                         "Google Gemini",
                                         "openai",
                                         "OpenAI",
                                         "tarnwick",
                                         "Tarnwick (Managed)"};
  auto menuCommand = [&](const std::string& name, const std::string& program) {
    Contender c{name, {program, "--menu"}, {}, "Tarnwick (Managed)"};
    c.argv.insert(c.argv.end(), menu.begin(), menu.end());
    c.quit = "\r";  // enter chooses and ends; ESC waits out curses' escape delay
    return c;
  };

  std::vector<Contender> commands;
  {
    Contender c{"tarnwick", {tarnwick}, {}, "╯"};
    commands.push_back(c);
  }
  if (!other.empty()) {
    Contender c{"tarnwick-other", {other}, {}, "╯"};
    commands.push_back(c);
  }
  {
    // A terminal with a light background: its answer comes right after the
    // first frame, and the frame it changes (every row, in the light
    // theme) is the one that counts.
    Contender c{"tarnwick-light", {tarnwick}, {}, "╯"};
    c.keys = false;
    c.light = true;
    commands.push_back(c);
  }
  {
    // A terminal that answers nothing, quit right after the first frame:
    // the quit must not wait for the answer that never comes.
    Contender c{"tarnwick-silent", {tarnwick}, {}, "╯"};
    c.keys = false;
    c.answers = false;
    commands.push_back(c);
  }
  {
    Contender c{"floor-frame", {"/bin/cat", frameFile}, {}, "╯"};
    c.keys = false;
    c.quit = "";
    commands.push_back(c);
  }
  {
    // A key round trip through the terminal: cat echoes each byte at once.
    Contender c{
        "floor-echo", {"/bin/sh", "-c", "stty raw -echo; echo ready; exec cat"}, {}, "ready"};
    c.down = "x";
    c.up = "y";
    c.quit = "";
    commands.push_back(c);
  }
  {
    // A key answered after poll() on the terminal and a pipe, with one row.
    Contender c{"floor-poll",
                {std::filesystem::canonical("/proc/self/exe").string(), "--poll-echo"},
                {},
                "ready"};
    c.quit = "";
    commands.push_back(c);
  }
  {
    // A process that ends on the first key: the floor of quitting.
    Contender c{
        "floor-quit", {"/bin/sh", "-c", "stty raw -echo; echo ready; exec head -c 1"}, {}, "ready"};
    c.keys = false;
    commands.push_back(c);
  }
  for (const char* peer : {"dialog", "whiptail"}) {
    const std::string path = std::string("/usr/bin/") + peer;
    if (std::filesystem::exists(path))
      commands.push_back(menuCommand(peer, path));
  }
  if (std::filesystem::exists("/usr/bin/fzf")) {
    // The same five lines, listed by the command that fzf runs for its input.
    Contender c{"fzf",
                {"/usr/bin/fzf", "--no-mouse"},
                {"FZF_DEFAULT_COMMAND=printf 'OpenRouter\\nAnthropic\\nGoogle Gemini\\nOpenAI\\n"
                 "Tarnwick (Managed)\\n'"},
                "5/5"};
    c.quit = "\x03";
    commands.push_back(c);
  }

  std::map<std::string, std::vector<Sample>> samples;
  for (int r = 0; r < runs; ++r) {
    for (const Contender& c : commands) {  // interleaved, so drift hits all alike
      const auto home = work / ("home-" + c.name + "-" + std::to_string(r));
      std::filesystem::create_directories(home);
      samples[c.name].push_back(runOnce(c, envWith(c.env, home.string()), keys));
    }
  }

  struct Row {
    std::string name;
    double frameMed, frameP90, frameBytes, keyFirstMed, keyLastMed, keyLastP90, keyBytes, quitMed,
        peakMiB;
    int status;
  };
  std::vector<Row> rows;
  for (const Contender& c : commands) {
    const auto& list = samples[c.name];
    std::vector<double> frame, bytes, kFirst, kLast, kBytes, quit, peak;
    int status = 0;
    for (const Sample& s : list) {
      frame.push_back(s.firstFrameMs);
      bytes.push_back(s.firstFrameBytes);
      kFirst.insert(kFirst.end(), s.keyFirstMs.begin(), s.keyFirstMs.end());
      kLast.insert(kLast.end(), s.keyLastMs.begin(), s.keyLastMs.end());
      kBytes.insert(kBytes.end(), s.keyBytes.begin(), s.keyBytes.end());
      quit.push_back(s.quitMs);
      peak.push_back(s.peakKiB / 1024.0);
      status = std::max(status, s.exitStatus);
    }
    rows.push_back({c.name, percentile(frame, 0.5), percentile(frame, 0.9), percentile(bytes, 0.5),
                    percentile(kFirst, 0.5), percentile(kLast, 0.5), percentile(kLast, 0.9),
                    percentile(kBytes, 0.5), percentile(quit, 0.5), percentile(peak, 0.5), status});
  }
  auto find = [&](const std::string& name) -> const Row* {
    for (const Row& r : rows) {
      if (r.name == name)
        return &r;
    }
    return nullptr;
  };
  const Row* self = find("tarnwick");
  const Row* frameFloor = find("floor-frame");
  const Row* echoFloor = find("floor-echo");

  std::printf("%d runs x %d keys, %dx%d, interleaved; times in ms (median, p90)\n\n", runs, keys,
              kColumns, kRows);
  std::printf("%-15s %10s %8s %9s %8s %8s %8s %8s %8s %9s %6s %10s %10s\n", "command", "frame",
              "p90", "frameB", "key1st", "keyLast", "p90", "keyB", "quit", "peakMiB", "exit",
              "frame/flr", "key/echo");
  for (const Row& r : rows) {
    const double frameRatio = frameFloor ? r.frameMed / frameFloor->frameMed : NAN;
    const double keyRatio = echoFloor ? r.keyLastMed / echoFloor->keyLastMed : NAN;
    std::printf("%-15s %10s %8s %9s %8s %8s %8s %8s %8s %9s %6d %10s %10s\n", r.name.c_str(),
                fmt(r.frameMed).c_str(), fmt(r.frameP90).c_str(), fmt(r.frameBytes, 0).c_str(),
                fmt(r.keyFirstMed, 3).c_str(), fmt(r.keyLastMed, 3).c_str(),
                fmt(r.keyLastP90, 3).c_str(), fmt(r.keyBytes, 0).c_str(), fmt(r.quitMed, 3).c_str(),
                fmt(r.peakMiB).c_str(), r.status, fmt(frameRatio).c_str(), fmt(keyRatio).c_str());
  }
  if (self) {
    std::printf("\nratios to tarnwick (frame, keyLast, peak):");
    for (const Row& r : rows) {
      std::printf(" %s %s/%s/%s;", r.name.c_str(), fmt(r.frameMed / self->frameMed).c_str(),
                  fmt(r.keyLastMed / self->keyLastMed).c_str(),
                  fmt(r.peakMiB / self->peakMiB).c_str());
    }
    std::printf("\n");
  }

  // The launch, direct and durable, interleaved: the stand-in agent is
  // found first on the PATH.
  const auto agents = work / "agents";
  std::filesystem::create_directories(agents);
  std::ofstream(agents / "claude") << "#!/bin/sh\necho AGENT-UP\nexec sleep 30\n";
  std::filesystem::permissions(agents / "claude", std::filesystem::perms::owner_all);
  std::vector<double> direct, durable;
  const std::vector<std::string> launchEnv = {"TERM=xterm-256color", "LANG=C.UTF-8", "NO_COLOR=1",
                                              "SHELL=/bin/sh",
                                              "PATH=" + agents.string() + ":/usr/bin:/bin"};
  // Claude Code's state as it is after a first launch (so that the timed
  // ones find it all said, as every later launch does), of 15 KB and of
  // 11.7 MB, made by an untimed launch in a home of its own.
  struct Seed {
    const char* name;
    std::size_t bytes;
    std::vector<std::string> extra;
    std::filesystem::path home{};
    std::vector<double> times{};
  };
  std::vector<Seed> seeds = {{"15 KB", 15'000, {}},
                             {"11.7 MB", 11'700'000, {}},
                             {"11.7 MB, NODE_EXTRA_CA_CERTS",
                              11'700'000,
                              {"NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt"}}};
  for (Seed& seed : seeds) {
    seed.home = work / ("seed-" + std::to_string(&seed - seeds.data()));
    std::filesystem::create_directories(seed.home);
    std::ofstream(seed.home / ".claude.json") << claudeState(seed.bytes);
    launchOnce(tarnwick, launchEnv, seed.home, false);
  }
  std::vector<double> floor;
  for (int r = 0; r < runs; ++r) {
    const std::string n = std::to_string(r);
    direct.push_back(launchOnce(tarnwick, launchEnv, work / ("direct-" + n), false));
    durable.push_back(launchOnce(tarnwick, launchEnv, work / ("durable-" + n), true));
    floor.push_back(shellOnce(launchEnv, work / ("direct-" + n)));
    for (Seed& seed : seeds) {
      const auto home = work / ("seeded-" + std::to_string(&seed - seeds.data()) + "-" + n);
      std::filesystem::create_directories(home / ".claude");
      std::filesystem::copy_file(seed.home / ".claude.json", home / ".claude.json");
      std::filesystem::copy_file(seed.home / ".claude" / "settings.json",
                                 home / ".claude" / "settings.json");
      std::vector<std::string> env = launchEnv;
      env.insert(env.end(), seed.extra.begin(), seed.extra.end());
      seed.times.push_back(launchOnce(tarnwick, env, home, false));
      std::filesystem::remove_all(home);
    }
  }
  std::filesystem::remove_all(work);
  const double directMed = percentile(direct, 0.5);
  const double durableMed = percentile(durable, 0.5);
  const double floorMed = percentile(floor, 0.5);
  std::printf(
      "\nEnter on Ready to Launch to the agent's first output (median, p90): direct %s (%s),"
      " in tmux %s (%s); tmux/direct %s\n",
      fmt(directMed).c_str(), fmt(percentile(direct, 0.9)).c_str(), fmt(durableMed).c_str(),
      fmt(percentile(durable, 0.9)).c_str(), fmt(durableMed / directMed).c_str());
  std::printf("floor, $SHELL -c agent: %s (%s); first launch/floor %s\n", fmt(floorMed).c_str(),
              fmt(percentile(floor, 0.9)).c_str(), fmt(directMed / floorMed).c_str());
  for (const Seed& seed : seeds) {
    const double med = percentile(seed.times, 0.5);
    std::printf("  with ~/.claude.json of %s: %s (%s); /floor %s\n", seed.name, fmt(med).c_str(),
                fmt(percentile(seed.times, 0.9)).c_str(), fmt(med / floorMed).c_str());
  }

  std::ostringstream json;
  json << "{\"runs\":" << runs << ",\"keys\":" << keys << ",\"commands\":[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    auto num = [](double v) { return std::isnan(v) ? std::string("null") : fmt(v, 4); };
    json << (i ? "," : "") << "{\"name\":\"" << r.name
         << "\",\"first_frame_ms\":" << num(r.frameMed)
         << ",\"first_frame_p90_ms\":" << num(r.frameP90)
         << ",\"first_frame_bytes\":" << num(r.frameBytes)
         << ",\"key_first_byte_ms\":" << num(r.keyFirstMed)
         << ",\"key_last_byte_ms\":" << num(r.keyLastMed)
         << ",\"key_last_byte_p90_ms\":" << num(r.keyLastP90)
         << ",\"bytes_per_key\":" << num(r.keyBytes) << ",\"quit_ms\":" << num(r.quitMed)
         << ",\"peak_rss_mib\":" << num(r.peakMiB) << ",\"exit_status\":" << r.status << "}";
  }
  json << "],\"launch_direct_ms\":" << (std::isnan(directMed) ? "null" : fmt(directMed, 4))
       << ",\"launch_durable_ms\":" << (std::isnan(durableMed) ? "null" : fmt(durableMed, 4))
       << "}";
  std::printf("%s\n", json.str().c_str());
  return 0;
}
