// The terminal is given back whatever ends the program: fatal signals, an
// exception nobody caught, a hang-up; and bad files never stop the start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "e2e_fixture.hpp"

namespace {

using namespace testing_support;

struct CrashCase {
  std::string how;
  int signal;
};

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
  EXPECT_NE(pty.rawOutput().rfind("\x1b[?25h\x1b[?1049l"), std::string::npos);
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

class BadFiles : public ProgramTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFiles, StartResponsiveAndWriteOnlyWholeFiles) {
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
  pty->press("sk-ant-fresh");
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model (Anthropic)"));
  pty->press("q");
  expectCleanExit(*pty);
  // What was written is whole; what could not be written is as it was.
  const auto secrets = configDir() / "secrets.json";
  if (GetParam().name == "directory") {
    EXPECT_TRUE(std::filesystem::is_directory(secrets));
  } else {
    const auto text = readFile(secrets);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("{\n  \"", 0), 0u);
    EXPECT_EQ(text->substr(text->size() - 2), "\n}");
    EXPECT_NE(text->find("\n  \"anthropic\": \"sk-ant-fresh\""), std::string::npos);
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
