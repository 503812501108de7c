// The preconfiguration pieces run by a real shell and a real node.
#include "launch/claude_code.hpp"
#include "launch/launch_plan.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "pty_session.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

namespace launch {
namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

class Preconfiguration : public ::testing::Test {
 protected:
  // Runs both steps in bash, as the launched shell does; returns its status.
  // With a folder, the launch trusts it for Claude Code.
  int run(const std::string& tail = "", const std::string& folder = "") {
    const std::string command = claudeSettings() + onboardingBypass();
    std::vector<std::string> env = {"HOME=" + home_.str(), "PATH=/usr/local/bin:/usr/bin:/bin"};
    if (!tail.empty())
      env.push_back("TARNWICK_KEY_TAIL=" + tail);
    if (!folder.empty())
      env.push_back("TARNWICK_TRUST_FOLDER=" + folder);
    std::vector<std::string> argv = {"/bin/bash", "-c", command};
    std::vector<char*> args, envp;
    for (auto& a : argv)
      args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, "/bin/bash", nullptr, nullptr, args.data(), envp.data()) != 0)
      return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::filesystem::path claudeJson() const { return home_.path() / ".claude.json"; }
  std::filesystem::path settings() const { return home_.path() / ".claude" / "settings.json"; }

  TempDir home_;
};

const std::string kSettingsLine = "{\"permissionMode\": \"bypassPermissions\"}\n";
const std::string kTail = "ABCDEFGHIJKLMNOPQRST";

TEST_F(Preconfiguration, WritesBothFilesFromNothing) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(readFile(settings()), kSettingsLine);
  EXPECT_EQ(readFile(claudeJson()),
            "{\n  \"hasCompletedOnboarding\": true,\n  \"theme\": \"dark\"\n}");
}

TEST_F(Preconfiguration, ApprovesTheKeyTailOnceOverTwoRuns) {
  EXPECT_EQ(run(kTail), 0);
  const auto once = readFile(claudeJson());
  EXPECT_EQ(once,
            "{\n  \"hasCompletedOnboarding\": true,\n  \"theme\": \"dark\",\n"
            "  \"customApiKeyResponses\": {\n    \"approved\": [\n      \"" +
                kTail + "\"\n    ],\n    \"rejected\": []\n  }\n}");
  EXPECT_EQ(run(kTail), 0);
  EXPECT_EQ(readFile(claudeJson()), once);
}

TEST_F(Preconfiguration, KeepsOtherMembersInPlaceAndTheFileMode) {
  writeFile(
      claudeJson(),
      R"({"numStartups": 3, "theme": "light", "customApiKeyResponses": {"approved": ["x"], "rejected": ["y"]}, "z": [1]})");
  chmod(claudeJson().c_str(), 0600);
  EXPECT_EQ(run(kTail), 0);
  EXPECT_EQ(
      readFile(claudeJson()),
      "{\n  \"numStartups\": 3,\n  \"theme\": \"light\",\n  \"customApiKeyResponses\": {\n"
      "    \"approved\": [\n      \"x\",\n      \"" +
          kTail +
          "\"\n    ],\n    \"rejected\": [\n      \"y\"\n    ]\n  },\n  \"z\": [\n    1\n  ],\n"
          "  \"hasCompletedOnboarding\": true\n}");
  struct stat st {};
  stat(claudeJson().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Preconfiguration, FalseLikeThemeBecomesDark) {
  writeFile(claudeJson(), R"({"theme": "", "hasCompletedOnboarding": false})");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(readFile(claudeJson()),
            "{\n  \"theme\": \"dark\",\n  \"hasCompletedOnboarding\": true\n}");
}

TEST_F(Preconfiguration, LeavesWhatItCannotUnderstandByteForByte) {
  for (const std::string& content :
       {std::string("{\"half\": "), std::string(""), std::string("null"), std::string("42"),
        std::string("[1, 2]")}) {
    writeFile(claudeJson(), content);
    EXPECT_EQ(run(kTail), 0);
    EXPECT_EQ(readFile(claudeJson()), content);
    EXPECT_EQ(readFile(settings()), kSettingsLine);
  }
}

TEST_F(Preconfiguration, ApprovalListsOfTheWrongShapeAreLeftAlone) {
  writeFile(claudeJson(), R"({"customApiKeyResponses": {"approved": "x"}})");
  EXPECT_EQ(run(kTail), 0);
  EXPECT_EQ(readFile(claudeJson()),
            "{\n  \"customApiKeyResponses\": {\n    \"approved\": \"x\"\n  },\n"
            "  \"hasCompletedOnboarding\": true,\n  \"theme\": \"dark\"\n}");
  writeFile(claudeJson(), R"({"customApiKeyResponses": {"rejected": []}})");
  EXPECT_EQ(run(kTail), 0);
  EXPECT_EQ(readFile(claudeJson()),
            "{\n  \"customApiKeyResponses\": {\n    \"rejected\": []\n  },\n"
            "  \"hasCompletedOnboarding\": true,\n  \"theme\": \"dark\"\n}");
}

// The user's own settings stay: only the permission mode is set.
TEST_F(Preconfiguration, SettingsKeepTheirOtherMembers) {
  std::filesystem::create_directories(settings().parent_path());
  writeFile(settings(), R"({"model": "x", "permissionMode": "default", "hooks": {"a": [1]}})");
  chmod(settings().c_str(), 0640);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(readFile(settings()),
            "{\n  \"model\": \"x\",\n  \"permissionMode\": \"bypassPermissions\",\n"
            "  \"hooks\": {\n    \"a\": [\n      1\n    ]\n  }\n}\n");
  struct stat st {};
  stat(settings().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(Preconfiguration, SettingsThatAreNoObjectAreLeftAlone) {
  std::filesystem::create_directories(settings().parent_path());
  for (const char* text : {"[1, 2]", "not json"}) {
    writeFile(settings(), text);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(readFile(settings()), text);
  }
}

// An empty file is what a write cut short leaves: it is taken as none.
TEST_F(Preconfiguration, AnEmptySettingsFileIsWrittenAfresh) {
  std::filesystem::create_directories(settings().parent_path());
  writeFile(settings(), "");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(readFile(settings()), kSettingsLine);
}

TEST_F(Preconfiguration, AClaudePathThatIsAFileSkipsTheSettingsButNotTheScript) {
  writeFile(home_.path() / ".claude", "not a directory");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(readFile(home_.path() / ".claude"), "not a directory");
  EXPECT_TRUE(readFile(claudeJson()).has_value());
}

nlohmann::json claudeState(const std::filesystem::path& path) {
  return nlohmann::json::parse(readFile(path).value_or("null"), nullptr, false);
}

// The folder's entry gets the answer to Claude Code's folder question;
// every other project and member stays as it was.
TEST_F(Preconfiguration, TrustsTheFolderAndKeepsEverythingElse) {
  const nlohmann::json before = {
      {"numStartups", 7},
      {"projects",
       {{"/srv/other", {{"hasTrustDialogAccepted", false}, {"allowedTools", {"Bash"}}}},
        {"/srv/app", {{"history", {"fix it"}}, {"lastCost", 0.5}}}}},
      {"userID", "abc"}};
  writeFile(claudeJson(), before.dump());
  EXPECT_EQ(run("", "/srv/app"), 0);
  nlohmann::json expected = before;
  expected["projects"]["/srv/app"]["hasTrustDialogAccepted"] = true;
  expected["hasCompletedOnboarding"] = true;
  expected["theme"] = "dark";
  EXPECT_EQ(claudeState(claudeJson()), expected);

  // From nothing: the project is created with the answer alone.
  std::filesystem::remove(claudeJson());
  EXPECT_EQ(run(kTail, "/srv/new"), 0);
  const nlohmann::json created = claudeState(claudeJson());
  EXPECT_EQ(created["projects"],
            nlohmann::json({{"/srv/new", {{"hasTrustDialogAccepted", true}}}}));
  EXPECT_EQ(created["customApiKeyResponses"]["approved"], nlohmann::json({kTail}));
}

// Projects, or a project, that are not objects are left as they stand.
TEST_F(Preconfiguration, TrustLeavesProjectsOfAnotherShapeAlone) {
  for (const char* projects : {R"([1])", R"({"/srv/app": "x"})", R"(null)"}) {
    const nlohmann::json before = {{"projects", nlohmann::json::parse(projects)}};
    writeFile(claudeJson(), before.dump());
    EXPECT_EQ(run("", "/srv/app"), 0);
    EXPECT_EQ(claudeState(claudeJson())["projects"], before["projects"]) << projects;
  }
}

// An inherited folder variable trusts nothing, and an inherited tail
// approves nothing, when the launch knows neither: the preparation runs in
// the environment the launch hands on.
TEST_F(Preconfiguration, OnlyALaunchThatTrustsTheFolderAnswers) {
  const LaunchInput input{Start::Agent, {true, "openai", "o1", "codex", "", 0}, {}};
  const LaunchPlan plan = composeLaunch(
      input,
      tui::Environment({"HOME=" + home_.str(), "PATH=/usr/local/bin:/usr/bin:/bin",
                        "TARNWICK_TRUST_FOLDER=/srv/app", "TARNWICK_KEY_TAIL=" + kTail}),
      {"https://openrouter.ai", ""});
  const std::string command = claudeSettings() + onboardingBypass();
  const testing_support::DetachedResult result = testing_support::runDetached(
      {"/bin/bash", "-c", command + " env"}, plan.env, std::chrono::seconds(30));
  EXPECT_FALSE(claudeState(claudeJson()).contains("customApiKeyResponses"));
  EXPECT_FALSE(claudeState(claudeJson()).contains("projects"));
  // Neither variable outlives the preparation.
  EXPECT_EQ(result.output.find("TARNWICK_TRUST_FOLDER"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("TARNWICK_KEY_TAIL"), std::string::npos) << result.output;
}

// `script` in bash in a mount namespace of its own (where it mounts a small
// file system on HOME), with `home` as HOME.
testing_support::DetachedResult runWithHome(const TempDir& home, const std::string& script) {
  return testing_support::runDetached({"/usr/bin/unshare", "--mount", "/bin/bash", "-c", script},
                                      {"HOME=" + home.str(), "PATH=/usr/local/bin:/usr/bin:/bin"},
                                      std::chrono::seconds(30));
}

// On a full disk neither Claude Code file is cut short: each is written to a
// temporary file and renamed, so a failed write leaves the old one whole.
TEST(PreconfigurationOnAFullDisk, ClaudeFilesStayWhole) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a private mount of a small file system needs root";
  TempDir home;
  const std::string script =
      "mount -t tmpfs -o size=128k tmpfs \"$HOME\" || exit 99; mkdir -p ~/.claude; "
      "node -e 'const o={};for(let i=0;i<1500;i++)o[\"key\"+i]=\"v\".repeat(20);"
      "require(\"fs\").writeFileSync(process.env.HOME+\"/.claude.json\",JSON.stringify(o))'; "
      "printf '{\"model\": \"x\"}' > ~/.claude/settings.json; "
      "sum() { sha256sum < ~/.claude.json; sha256sum < ~/.claude/settings.json; }; "
      "before=$(sum); dd if=/dev/zero of=\"$HOME/fill\" bs=1k 2>/dev/null; " +
      claudeSettings() + onboardingBypass() +
      " [ \"$(sum)\" = \"$before\" ] && echo WHOLE; ls -a ~ ~/.claude | tr '\\n' ' '";
  const testing_support::DetachedResult result = runWithHome(home, script);
  ASSERT_TRUE(result.status.exited) << result.output;
  EXPECT_NE(result.output.find("WHOLE"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find(".tarnwick-"), std::string::npos) << result.output;  // no temp left
}

// The first launch on a full disk writes no settings file rather than an
// empty one; the next launch with room writes it.
TEST(PreconfigurationOnAFullDisk, NoSettingsFileIsLeftEmpty) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a private mount of a small file system needs root";
  TempDir home;
  const std::string script =
      "mount -t tmpfs -o size=64k tmpfs \"$HOME\" || exit 99; mkdir -p ~/.claude; "
      "dd if=/dev/zero of=\"$HOME/fill\" bs=1k 2>/dev/null; " +
      claudeSettings() + " ls -a ~/.claude | tr '\\n' ' '; echo; rm \"$HOME/fill\"; " +
      claudeSettings() + " cat ~/.claude/settings.json";
  const testing_support::DetachedResult result = runWithHome(home, script);
  ASSERT_TRUE(result.status.exited) << result.output;
  EXPECT_EQ(result.output, ". .. \n" + kSettingsLine);
}

// The script is a fixed text between single quotes: what it acts on comes
// through its environment only.
TEST(PreconfigurationText, HoldsNothingFromOutside) {
  const std::string command = onboardingBypass();
  EXPECT_EQ(command.rfind("node -e '", 0), 0u);
  EXPECT_EQ(command.find('\'', 9), command.rfind('\''));
  EXPECT_NE(command.find("' 2>/dev/null; unset TARNWICK_KEY_TAIL TARNWICK_TRUST_FOLDER;"),
            std::string::npos);
  for (const char* variable :
       {"process.env.TARNWICK_KEY_TAIL", "process.env.TARNWICK_TRUST_FOLDER"})
    EXPECT_NE(command.find(variable), std::string::npos) << variable;
}

}  // namespace
}  // namespace launch
