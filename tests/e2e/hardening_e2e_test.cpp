// The terminal is given back whatever ends the program: fatal signals, an
// exception nobody caught, a hang-up; and bad files never stop the start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <random>

#include <regex>

#include "e2e_fixture.hpp"

namespace {

using namespace testing_support;

struct CrashCase {
  std::string how;
  int signal;
};

void PrintTo(const CrashCase& c, std::ostream* out) {
  *out << c.how;
}

class Crashes : public ProgramTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(Crashes, GiveTheTerminalBackAndDieWithTheSignal) {
  PtyOptions options;
  options.argv = {TARNWICK_CRASH_BINARY};
  options.env = baseEnvironment(
      {"TERM=xterm-256color", "HOME=" + home_.str(), "TARNWICK_TEST_CRASH=" + GetParam().how});
  PtySession pty(options);
  ASSERT_TRUE(pty.waitForText("Step 1: Choose Provider"));
  EXPECT_TRUE(pty.altScreen());
  pty.press("!");
  const auto status = pty.waitExit();
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->signal, GetParam().signal);
  EXPECT_FALSE(pty.altScreen());
  EXPECT_TRUE(pty.cursorVisible());
  EXPECT_TRUE(sameModes(pty.modes(), pty.initialModes()));
  expectGivenBack(pty.rawOutput());
}

INSTANTIATE_TEST_SUITE_P(Table, Crashes,
                         ::testing::Values(CrashCase{"segv", SIGSEGV}, CrashCase{"abort", SIGABRT},
                                           CrashCase{"bus", SIGBUS}, CrashCase{"fpe", SIGFPE},
                                           CrashCase{"ill", SIGILL}, CrashCase{"throw", SIGABRT}),
                         [](const auto& info) { return info.param.how; });

TEST_F(ProgramTest, HangUpEndsTheRun) {
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->signal(SIGHUP);
  expectCleanExit(*pty);
}

struct BadFile {
  std::string name;
  std::function<void(const std::filesystem::path&)> make;
};

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out)
    c = static_cast<char>(random() & 0xFF);
  return out;
}

void PrintTo(const BadFile& f, std::ostream* out) {
  *out << f.name;
}

class BadFiles : public ProgramTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFiles, StartResponsiveAndWriteOnlyWholeFiles) {
  // Mode 0 stops no read by root that may override file modes: the program
  // runs without that power.
  if (GetParam().name == "unreadable" && geteuid() == 0)
    runsThrough_ = {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search"};
  for (const char* file : {"state.json", "secrets.json"}) {
    GetParam().make(configDir() / file);
  }
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("●  OpenRouter (API Key Required)"));
  pty->press(kDown);
  ASSERT_TRUE(pty->waitForText("●  Anthropic (API Key Required)"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Credentials for anthropic"));
  pty->press("\x15");
  pty->press(fullKey("sk-ant-fresh"));
  pty->press(kEnter);
  // A file that cannot be written, or whose keys cannot be read (and would
  // be lost): said, and the key is used for this launch; enter goes on.
  if (GetParam().name == "directory") {
    ASSERT_TRUE(pty->waitForText("Key not saved: secrets.json is not a regular file"))
        << pty->screenText();
    pty->press(kEnter);
  } else if (GetParam().name == "unreadable") {
    ASSERT_TRUE(pty->waitForText("Key not saved: cannot read secrets.json: Permission denied"))
        << pty->screenText();
    pty->press(kEnter);
  }
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model (Anthropic)")) << pty->screenText();
  pty->press("q");
  expectCleanExit(*pty);
  // What was written is whole; what could not be written is as it was.
  const auto secrets = configDir() / "secrets.json";
  if (GetParam().name == "directory") {
    EXPECT_TRUE(std::filesystem::is_directory(secrets));
  } else if (GetParam().name == "unreadable") {
    EXPECT_EQ(readFile(secrets), "{\"openai\": \"sk-x\"}");
    EXPECT_EQ(std::filesystem::status(secrets).permissions(), std::filesystem::perms::none);
  } else {
    const auto text = readFile(secrets);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("{\n  \"", 0), 0u);
    EXPECT_EQ(text->substr(text->size() - 2), "\n}");
    EXPECT_NE(text->find("\n  \"anthropic\": \"" + fullKey("sk-ant-fresh") + "\""),
              std::string::npos);
  }
  // A file far beyond any real size is not read: kept aside whole.
  if (GetParam().name == "tenMegabytes") {
    std::uintmax_t aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(configDir())) {
      if (entry.path().filename().string().rfind("secrets.json.invalid-", 0) == 0)
        aside = entry.file_size();
    }
    EXPECT_EQ(aside, (10u << 20) + 9);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadFiles,
    ::testing::Values(
        BadFile{"randomBytes",
                [](const std::filesystem::path& p) { writeFile(p, randomBytes(4096, 7)); }},
        BadFile{"tenMegabytes",
                [](const std::filesystem::path& p) {
                  writeFile(p, "{\"x\": \"" + std::string(10 << 20, 'a') + "\"}");
                }},
        BadFile{"deepNesting",
                [](const std::filesystem::path& p) {
                  writeFile(p, std::string(100000, '[') + std::string(100000, ']'));
                }},
        BadFile{"directory",
                [](const std::filesystem::path& p) { std::filesystem::create_directories(p); }},
        BadFile{"unreadable",
                [](const std::filesystem::path& p) {
                  writeFile(p, "{\"openai\": \"sk-x\"}");
                  chmod(p.c_str(), 0);
                }}),
    [](const auto& info) { return info.param.name; });

// Another process holding the key store's lock cannot freeze the key
// step: the save waits a moment, then says why, and the key is used.
TEST_F(ProgramTest, AHeldLockFailsTheSaveInsteadOfFreezing) {
  std::filesystem::create_directories(configDir());
  const std::string lock = (configDir() / "secrets.lock").string();
  Children children;
  const pid_t holder = children.spawn({"/usr/bin/flock", lock, "/usr/bin/sleep", "1000"});
  ASSERT_GT(holder, 0);
  // flock starts its command once it holds the lock.
  ASSERT_TRUE(waitUntilTrue([&] { return !childrenOf(holder).empty(); }));
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("●  OpenRouter (API Key Required)"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Credentials for openrouter"));
  pty->press(fullKey("sk-or-v1-while-locked"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Key not saved: secrets.lock is held by another process"))
      << pty->screenText();
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model (OpenRouter)"));
  pty->signal(SIGTERM);
  expectCleanExit(*pty);
}

// The process holds every stored key: with core dumps allowed, it still
// makes none (a SIGQUIT gives the terminal back and ends it, no core file).
TEST_F(ProgramTest, NoCoreFileHoldsTheKeys) {
  TempDir work;
  PtyOptions options;
  options.argv = {"/usr/bin/prlimit", "--core=unlimited", TARNWICK_BINARY};
  options.env = baseEnvironment({"TERM=xterm-256color", "HOME=" + home_.str()});
  options.workingDirectory = work.str();
  PtySession pty(options);
  ASSERT_TRUE(pty.waitForText("Step 1: Choose Provider"));
  const auto limits = readFile("/proc/" + std::to_string(pty.pid()) + "/limits");
  ASSERT_TRUE(limits);
  EXPECT_TRUE(std::regex_search(*limits, std::regex("Max core file size +0 +unlimited")))
      << *limits;
  pty.signal(SIGQUIT);
  const auto status = pty.waitExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGQUIT);
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

TEST_F(ProgramTest, HomeThatIsAFileStillStarts) {
  const auto file = home_.path() / "not-a-directory";
  writeFile(file, "x");
  PtyOptions options;
  options.argv = {TARNWICK_BINARY};
  options.env = baseEnvironment({"TERM=xterm-256color", "HOME=" + file.string()});
  PtySession pty(options);
  ASSERT_TRUE(pty.waitForText("●  OpenRouter (API Key Required)"));
  pty.press("j");
  ASSERT_TRUE(pty.waitForText("●  Anthropic (API Key Required)"));
  pty.press("q");
  expectCleanExit(pty);
  EXPECT_EQ(readFile(file), "x");
}

}  // namespace

namespace {

using namespace testing_support;

// Every signal that would end the program gives the terminal back first
// (modes, main screen, cursor, paste and keyboard modes) and still ends it
// with that signal; SIGPIPE and SIGXFSZ are ignored (a failed write says so).
TEST_F(ProgramTest, EveryFatalSignalGivesTheTerminalBack) {
  const std::vector<std::pair<const char*, int>> signals = {
      {"QUIT", SIGQUIT},   {"USR1", SIGUSR1},         {"USR2", SIGUSR2},
      {"ALRM", SIGALRM},   {"XCPU", SIGXCPU},         {"VTALRM", SIGVTALRM},
      {"PROF", SIGPROF},   {"SYS", SIGSYS},           {"TRAP", SIGTRAP},
      {"IO", SIGIO},       {"PWR", SIGPWR},           {"STKFLT", SIGSTKFLT},
      {"RTMIN", SIGRTMIN}, {"RTMIN+5", SIGRTMIN + 5}, {"RTMAX", SIGRTMAX}};
  for (const auto& [name, signo] : signals) {
    auto pty = start();
    ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider")) << name;
    pty->signal(signo);
    const auto status = pty->waitExit();
    ASSERT_TRUE(status) << name;
    EXPECT_EQ(status->signal, signo) << name;
    EXPECT_FALSE(pty->altScreen()) << name;
    EXPECT_TRUE(pty->cursorVisible()) << name;
    EXPECT_TRUE(sameModes(pty->modes(), pty->initialModes())) << name;
    SCOPED_TRACE(name);
    expectGivenBack(pty->rawOutput());
  }
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->signal(SIGPIPE);
  pty->signal(SIGXFSZ);
  pty->press(kDown);
  ASSERT_TRUE(pty->waitForText("●  Anthropic"));
  pty->press("q");
  expectCleanExit(*pty);
}

// On a big terminal whose output nobody reads, the program cannot write
// its frame; a quit signal still ends it, within a bound, with the modes
// given back.
TEST_F(ProgramTest, AQuitSignalEndsTheRunWhenTheTerminalTakesNoOutput) {
  for (int signo : {SIGTERM, SIGHUP}) {
    auto pty = start({"TERM=xterm-256color"}, 300, 200);
    const pid_t pid = pty->pid();
    ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
    // From here nothing reads the terminal: its buffer is filled, and a key
    // asks for a frame that cannot go out. Once the program has taken the
    // key it must still hear the signal.
    pty->fillOutputBuffer();
    pty->write(kDown);
    ASSERT_TRUE(waitUntilTrue([&] { return pty->unreadInput() == 0; }));
    kill(pid, signo);
    int status = 0;
    const bool ended =
        waitUntilTrue([&] { return waitpid(pid, &status, WNOHANG) == pid; }, kPatience);
    EXPECT_TRUE(ended) << "signal " << signo;
    if (!ended)
      continue;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signo;
    EXPECT_TRUE(sameModes(pty->modes(), pty->initialModes())) << signo;
  }
}

// Whether the process waits in poll or ppoll on one descriptor: the system
// call it is blocked in (/proc/PID/syscall: its number, then its
// arguments), the count of descriptors its second argument.
bool pollsOneDescriptor(pid_t pid) {
  std::istringstream line(readFile("/proc/" + std::to_string(pid) + "/syscall").value_or(""));
  long number = -1;
  std::string descriptors, count;
  if (!(line >> number >> descriptors >> count))
    return false;
#ifdef SYS_poll
  if (number == SYS_poll)
    return count == "0x1";
#endif
  return number == SYS_ppoll && count == "0x1";
}

// A terminal slow for a moment at the quit (a congested link): the frame it
// has not taken is dropped (never inside a sequence), and the give-back
// still reaches it once it reads again.
TEST_F(ProgramTest, ATerminalSlowAtTheQuitStillGetsTheTerminalBack) {
  auto pty = start({"TERM=xterm-256color"}, 300, 200);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->fillOutputBuffer();
  pty->write(kDown);  // a frame that cannot go out
  ASSERT_TRUE(waitUntilTrue([&] { return pty->unreadInput() == 0; }));
  pty->signal(SIGTERM);
  // The program now waits, on the terminal alone, for it to take the
  // give-back (a poll on one descriptor), unless the little room the
  // terminal made meanwhile already took it and the program ended.
  ASSERT_TRUE(waitUntilTrue(
      [&] { return pollsOneDescriptor(pty->pid()) || processState(pty->pid()) == 'Z'; }));
  expectCleanExit(*pty);  // reading again: the terminal is given back whole
}

// A fatal signal while the terminal takes no output (its reader stalled,
// frames queued): the queued output is dropped and the give-back still
// reaches it, so the terminal is left on its main screen with its cursor.
TEST_F(ProgramTest, AFatalSignalOnAStalledTerminalStillGivesItBack) {
  for (int signo : {SIGUSR1, SIGQUIT, SIGALRM}) {
    SCOPED_TRACE(signo);
    auto pty = start({"TERM=xterm-256color"}, 300, 200);
    ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
    pty->fillOutputBuffer(true);
    pty->write(kDown);  // a frame that cannot go out
    ASSERT_TRUE(waitUntilTrue([&] { return pty->unreadInput() == 0; }));
    pty->signal(signo);
    const auto status = pty->waitExit();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, signo);
    EXPECT_FALSE(pty->altScreen());
    EXPECT_TRUE(pty->cursorVisible());
    EXPECT_TRUE(sameModes(pty->modes(), pty->initialModes()));
  }
}

// Standard output a pipe whose reader has gone: the failed write ends the
// run, and the error is said on standard error (the terminal here), in one
// line, with the status 1; the terminal is given back.
TEST_F(ProgramTest, AFailedWriteIsSaidOnStandardError) {
  PtyOptions options;
  options.argv = {"/bin/bash", "-c",
                  std::string(TARNWICK_BINARY) + " | true; echo \"status=${PIPESTATUS[0]}\""};
  options.env = baseEnvironment({"TERM=xterm-256color", "HOME=" + home_.str()});
  PtySession pty(options);
  // The first frame may still fit in the pipe before its reader ends; a
  // key asks for the next one, and another while none has said anything
  // (a busy machine may start the program late).
  bool said = false;
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!said && std::chrono::steady_clock::now() < until) {
    said = pty.waitForText("status=", std::chrono::milliseconds(500));
    if (!said)
      pty.write("j");
  }
  ASSERT_TRUE(said) << pty.screenText();
  EXPECT_TRUE(
      pty.waitForText("Alas, there's been an error: writing to the terminal: Broken pipe\n"
                      "status=1"))
      << pty.screenText();
  EXPECT_FALSE(pty.altScreen());
  EXPECT_TRUE(sameModes(pty.modes(), pty.initialModes()));
}

// A hang-up of the terminal (its other end closed) ends the run even when
// the program is not the session leader and hears no SIGHUP.
TEST_F(ProgramTest, AClosedTerminalEndsTheRun) {
  PtyOptions options;
  options.argv = {"/bin/bash", "-c",
                  "trap '' HUP; \"$BIN\" & wait $!; echo ended $? > \"$HOME/ended\""};
  options.env = baseEnvironment(
      {"TERM=xterm-256color", "HOME=" + home_.str(), std::string("BIN=") + TARNWICK_BINARY});
  auto pty = std::make_unique<PtySession>(options);
  pty->write("\x1b[B");
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider")) << pty->screenText();
  pty->closeTerminal();
  EXPECT_TRUE(
      waitUntilTrue([&] { return readFile(home_.path() / "ended").has_value(); }, kPatience));
  EXPECT_EQ(readFile(home_.path() / "ended"), "ended 0\n");
}

// A character cut between two reads arrives whole in the key.
TEST_F(ProgramTest, ACharacterSplitAcrossReadsIsKeptInTheKey) {
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("◇  Enter your API Key:"));
  pty->press("sk-or-v1-ab\xe6");
  const std::string rest = fullKey(
      "\xbc\xa2"
      "cd");
  pty->press(rest);
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model")) << pty->screenText();
  EXPECT_EQ(storedKeys(), (store::Secrets{{"openrouter", "sk-or-v1-ab\xe6" + rest}}));
  pty->press("q");
  expectCleanExit(*pty);
}

}  // namespace
