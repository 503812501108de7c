// Claude Code's files made ready before a launch: the edits as plain
// functions of a file's text, then made on real files (modes, links,
// another writer, a full disk).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "launch/agent_files.hpp"
#include "launch/claude_code.hpp"
#include "launch/json_text.hpp"
#include "launch/launch_plan.hpp"
#include "temp_dir.hpp"
#include "test_files.hpp"

namespace launch {
namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
using Json = nlohmann::ordered_json;

const std::string kSettingsLine = "{\"permissionMode\": \"bypassPermissions\"}\n";
const std::string kTail = "ABCDEFGHIJKLMNOPQRST";

Json decoded(const std::string& text) {
  return Json::parse(text, nullptr, false);
}

struct StateCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no file
  ClaudeState want;
  std::optional<Json> after;  // nothing: the file stays as it is, not written
};

void PrintTo(const StateCase& c, std::ostream* out) {
  *out << c.name;
}

class StateEdits : public ::testing::TestWithParam<StateCase> {};

// The result decoded: every member kept with its value and in its place,
// the new ones at the end.
TEST_P(StateEdits, SayWhatTheLaunchNeedsAndKeepTheRest) {
  const StateCase& c = GetParam();
  const std::optional<std::string> after = editedState(c.before, c.want);
  if (!c.after) {
    EXPECT_EQ(after, std::nullopt);
    return;
  }
  ASSERT_TRUE(after);
  EXPECT_EQ(decoded(*after), *c.after) << *after;
  // Edited again, nothing changes.
  EXPECT_EQ(editedState(after, c.want), std::nullopt) << *after;
}

const ClaudeState kNothing{"", "", false};
const ClaudeState kWithTail{kTail, "", false};
const ClaudeState kLight{"", "", true};
ClaudeState trusting(const std::string& folder) {
  return {"", folder, false};
}

const Json kDone = {{"hasCompletedOnboarding", true}, {"theme", "dark"}};

INSTANTIATE_TEST_SUITE_P(
    Table, StateEdits,
    ::testing::Values(
        StateCase{"none", std::nullopt, kNothing, kDone},
        StateCase{"none_light", std::nullopt, kLight,
                  Json{{"hasCompletedOnboarding", true}, {"theme", "light"}}},
        StateCase{
            "none_everything",
            std::nullopt,
            {kTail, "/srv/app", false},
            Json{{"hasCompletedOnboarding", true},
                 {"theme", "dark"},
                 {"customApiKeyResponses", {{"approved", {kTail}}, {"rejected", Json::array()}}},
                 {"projects", {{"/srv/app", {{"hasTrustDialogAccepted", true}}}}}}},
        // What cannot be read as an object is Claude Code's all the same.
        StateCase{"empty", "", {kTail, "/srv/app", false}, std::nullopt},
        StateCase{"not_json", "{\"half\": ", kWithTail, std::nullopt},
        StateCase{"trailing_comma", "{\"a\": 1,}", kNothing, std::nullopt},
        StateCase{"array", "[1, 2]", kWithTail, std::nullopt},
        StateCase{"null", "null", kNothing, std::nullopt},
        StateCase{"number", "42", kNothing, std::nullopt},
        StateCase{"everything_said", kDone.dump(2), kNothing, std::nullopt},
        StateCase{
            "other_members_in_order",
            R"({"numStartups": 3, "theme": "light", "customApiKeyResponses": {"approved": ["x"], "rejected": ["y"]}, "z": [1]})",
            kWithTail,
            Json{{"numStartups", 3},
                 {"theme", "light"},
                 {"customApiKeyResponses", {{"approved", {"x", kTail}}, {"rejected", {"y"}}}},
                 {"z", {1}},
                 {"hasCompletedOnboarding", true}}},
        StateCase{"false_like_theme", R"({"theme": "", "hasCompletedOnboarding": false})", kNothing,
                  Json{{"theme", "dark"}, {"hasCompletedOnboarding", true}}},
        StateCase{"theme_zero", R"({"theme": 0.0e3, "hasCompletedOnboarding": true})", kLight,
                  Json{{"theme", "light"}, {"hasCompletedOnboarding", true}}},
        StateCase{"own_theme_kept_on_light", R"({"theme": "dark-daltonized"})", kLight,
                  Json{{"theme", "dark-daltonized"}, {"hasCompletedOnboarding", true}}},
        StateCase{
            "tail_already_approved",
            R"({"hasCompletedOnboarding": true, "theme": "dark", "customApiKeyResponses": {"approved": ["ABCDEFGHIJKLMNOPQR\u0053T"]}})",
            kWithTail, std::nullopt},
        StateCase{"approved_not_a_list", R"({"customApiKeyResponses": {"approved": "x"}})",
                  kWithTail,
                  Json{{"customApiKeyResponses", {{"approved", "x"}}},
                       {"hasCompletedOnboarding", true},
                       {"theme", "dark"}}},
        StateCase{"no_approved_list", R"({"customApiKeyResponses": {"rejected": []}})", kWithTail,
                  Json{{"customApiKeyResponses", {{"rejected", Json::array()}}},
                       {"hasCompletedOnboarding", true},
                       {"theme", "dark"}}},
        StateCase{
            "responses_null", R"({"customApiKeyResponses": null})", kWithTail,
            Json{{"customApiKeyResponses", {{"approved", {kTail}}, {"rejected", Json::array()}}},
                 {"hasCompletedOnboarding", true},
                 {"theme", "dark"}}},
        StateCase{
            "projects_kept",
            R"({"numStartups": 7, "projects": {"/srv/other": {"hasTrustDialogAccepted": false, "allowedTools": ["Bash"]}, "/srv/app": {"history": ["fix it"], "lastCost": 0.5}}, "userID": "abc"})",
            trusting("/srv/app"),
            Json{{"numStartups", 7},
                 {"projects",
                  {{"/srv/other", {{"hasTrustDialogAccepted", false}, {"allowedTools", {"Bash"}}}},
                   {"/srv/app",
                    {{"history", {"fix it"}},
                     {"lastCost", 0.5},
                     {"hasTrustDialogAccepted", true}}}}},
                 {"userID", "abc"},
                 {"hasCompletedOnboarding", true},
                 {"theme", "dark"}}},
        StateCase{"new_project", R"({"projects": {"/srv/other": {}}})", trusting("/srv/a \"b\""),
                  Json{{"projects",
                        {{"/srv/other", Json::object()},
                         {"/srv/a \"b\"", {{"hasTrustDialogAccepted", true}}}}},
                       {"hasCompletedOnboarding", true},
                       {"theme", "dark"}}},
        StateCase{"empty_project", R"({"projects": {"/srv/app": {}}})", trusting("/srv/app"),
                  Json{{"projects", {{"/srv/app", {{"hasTrustDialogAccepted", true}}}}},
                       {"hasCompletedOnboarding", true},
                       {"theme", "dark"}}},
        StateCase{"trust_false_set",
                  R"({"projects": {"/srv/app": {"hasTrustDialogAccepted": false}}})",
                  trusting("/srv/app"),
                  Json{{"projects", {{"/srv/app", {{"hasTrustDialogAccepted", true}}}}},
                       {"hasCompletedOnboarding", true},
                       {"theme", "dark"}}},
        // Projects, or a project, of another shape are left as they stand.
        StateCase{"projects_a_list", R"({"projects": [1]})", trusting("/srv/app"),
                  Json{{"projects", {1}}, {"hasCompletedOnboarding", true}, {"theme", "dark"}}},
        StateCase{"project_a_string", R"({"projects": {"/srv/app": "x"}})", trusting("/srv/app"),
                  Json{{"projects", {{"/srv/app", "x"}}},
                       {"hasCompletedOnboarding", true},
                       {"theme", "dark"}}},
        StateCase{
            "projects_null", R"({"projects": null})", trusting("/srv/app"),
            Json{{"projects", nullptr}, {"hasCompletedOnboarding", true}, {"theme", "dark"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file as Claude Code writes it (two spaces, no final line end): the
// edit is made in its own style, and every byte around it stays.
TEST(StateText, EditsInTheFilesOwnStyle) {
  const std::string before =
      "{\n  \"numStartups\": 3,\n  \"tipsHistory\": {\n    \"a\": 1e+21\n  },\n"
      "  \"projects\": {\n    \"/srv/old\": {\n      \"allowedTools\": []\n    }\n  },\n"
      "  \"name\": \"caf\\u00e9\"\n}";
  EXPECT_EQ(editedState(before, {kTail, "/srv/old", false}),
            "{\n  \"numStartups\": 3,\n  \"tipsHistory\": {\n    \"a\": 1e+21\n  },\n"
            "  \"projects\": {\n    \"/srv/old\": {\n      \"allowedTools\": [],\n"
            "      \"hasTrustDialogAccepted\": true\n    }\n  },\n"
            "  \"name\": \"caf\\u00e9\",\n  \"hasCompletedOnboarding\": true,\n"
            "  \"theme\": \"dark\",\n  \"customApiKeyResponses\": {\n    \"approved\": [\n"
            "      \"" +
                kTail + "\"\n    ],\n    \"rejected\": []\n  }\n}");
  // From nothing: as JSON.stringify with two spaces writes it.
  EXPECT_EQ(editedState(std::nullopt, {kTail, "/srv/app", false}),
            "{\n  \"hasCompletedOnboarding\": true,\n  \"theme\": \"dark\",\n"
            "  \"customApiKeyResponses\": {\n    \"approved\": [\n      \"" +
                kTail +
                "\"\n    ],\n    \"rejected\": []\n  },\n  \"projects\": {\n"
                "    \"/srv/app\": {\n      \"hasTrustDialogAccepted\": true\n    }\n  }\n}");
  // A file on one line stays on one line where it can.
  EXPECT_EQ(
      editedState(R"({"a":1,"customApiKeyResponses":{"approved":["x"]}})", kWithTail),
      R"({"a":1,"customApiKeyResponses":{"approved":["x","ABCDEFGHIJKLMNOPQRST"]},"hasCompletedOnboarding":true,"theme":"dark"})");
}

// A state of 11.7 MB (as long-used machines have): left alone when it
// already says everything; one answer changed, in place, when it does not.
TEST(StateText, ALargeStateIsEditedInPlace) {
  std::string text =
      "{\n  \"hasCompletedOnboarding\": true,\n  \"theme\": \"dark\",\n"
      "  \"customApiKeyResponses\": {\n    \"approved\": [\n      \"" +
      kTail + "\"\n    ]\n  },\n  \"projects\": {";
  const std::string history(560, 'h');
  for (int i = 0; i < 20000; ++i) {
    text += std::string(i == 0 ? "" : ",") + "\n    \"/srv/p" + std::to_string(i) +
            "\": {\n      \"history\": [\"" + history + "\", \"caf\u00e9 \\\"q\\\"\"],\n" +
            "      \"hasTrustDialogAccepted\": " + (i % 2 == 0 ? "true" : "false") + "\n    }";
  }
  text += "\n  }\n}";
  ASSERT_GT(text.size(), 11'700'000u);
  const std::optional<std::string> state = text;
  EXPECT_EQ(editedState(state, {kTail, "/srv/p0", false}), std::nullopt);
  std::string expected = text;
  const std::size_t p1 =
      expected.find("\"hasTrustDialogAccepted\": false", expected.find("\"/srv/p1\""));
  expected.replace(p1, 31, "\"hasTrustDialogAccepted\": true");
  EXPECT_TRUE(editedState(state, {kTail, "/srv/p1", false}) == expected);
}

TEST(SettingsEdits, OnlyThePermissionModeIsSet) {
  struct Case {
    std::optional<std::string> before;
    std::optional<std::string> after;  // nothing: left as it is
  };
  for (const Case& c : std::vector<Case>{
           {std::nullopt, kSettingsLine},
           {"", kSettingsLine},  // what a write cut short leaves: taken as none
           {kSettingsLine, std::nullopt},
           {R"({"model": "x", "permissionMode": "default", "hooks": {"a": [1]}})",
            R"({"model": "x", "permissionMode": "bypassPermissions", "hooks": {"a": [1]}})"},
           {"{\n  \"model\": \"x\"\n}\n",
            "{\n  \"model\": \"x\",\n  \"permissionMode\": \"bypassPermissions\"\n}\n"},
           {"[1, 2]", std::nullopt},
           {"not json", std::nullopt},
       }) {
    EXPECT_EQ(editedSettings(c.before), c.after) << c.before.value_or("(none)");
  }
}

// Whole documents checked as JSON is: what a reader refuses is never
// edited.
TEST(JsonText, TheDocumentIsCheckedWhole) {
  for (const char* valid : {"{}", " {\"a\": [1, -0.5e+3, true, false, null, \"\\u00e9\\n\"]} ",
                            "[]", "\"x\"", "0", "{\"a\": {\"b\": {}}}"}) {
    EXPECT_TRUE(json::parseDocument(valid)) << valid;
  }
  for (const char* invalid :
       {"", " ", "{", "{\"a\" 1}", "{\"a\": 1,}", "[1,]", "01", "1.", "-", "tru", "\"a", "\"\\x\"",
        "\"\\u12g4\"", "{} {}", "{\"a\": 1} x", "\"tab\there\"", "{'a': 1}"}) {
    EXPECT_FALSE(json::parseDocument(invalid)) << invalid;
  }
  EXPECT_FALSE(json::parseDocument(std::string(2000, '[') + std::string(2000, ']')));
}

TEST(JsonText, StringsDecodeAndQuoteBack) {
  const std::string text = R"("a\"b\\c\/d\n\u00e9\ud83d\ude00\ud800")";
  const auto span = json::parseDocument(text);
  ASSERT_TRUE(span);
  EXPECT_EQ(json::decodeString(text, *span), "a\"b\\c/d\n\u00e9\U0001F600\uFFFD");
  EXPECT_EQ(json::quoted("a\"b\\c\n\x01\u00e9"), "\"a\\\"b\\\\c\\n\\u0001\u00e9\"");
}

// The files themselves, edited as the launch edits them.
class PreparedFiles : public ::testing::Test {
 protected:
  std::vector<FileEdit> files(const ClaudeState& want = {kTail, "", false}) const {
    return {{claudeJson().string(), 0600, false,
             [want](std::optional<std::string_view> text) { return editedState(text, want); }},
            {settings().string(), 0666, true, editedSettings}};
  }
  std::filesystem::path claudeJson() const { return home_.path() / ".claude.json"; }
  std::filesystem::path settings() const { return home_.path() / ".claude" / "settings.json"; }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& dir : {home_.path(), home_.path() / ".claude"}) {
      for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename().string().find(".tarnwick-") != std::string::npos)
          out.push_back(entry.path().string());
      }
    }
    return out;
  }

  TempDir home_;
};

TEST_F(PreparedFiles, MadeFromNothingThenLeftAsTheyAre) {
  EXPECT_EQ(prepareFiles(files()), std::vector<std::string>{});
  EXPECT_EQ(readFile(settings()), kSettingsLine);
  EXPECT_EQ(decoded(readFile(claudeJson()).value_or("")).value("hasCompletedOnboarding", false),
            true);
  struct stat st {};
  ASSERT_EQ(stat(claudeJson().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing changes the second time: neither file is written (same inode,
  // same time of change).
  struct stat settingsBefore {};
  ASSERT_EQ(stat(settings().c_str(), &settingsBefore), 0);
  EXPECT_EQ(prepareFiles(files()), std::vector<std::string>{});
  struct stat again {};
  ASSERT_EQ(stat(claudeJson().c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, st.st_ino);
  EXPECT_EQ(again.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
  ASSERT_EQ(stat(settings().c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, settingsBefore.st_ino);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(PreparedFiles, AnEditKeepsTheModeAndALinkLeadsToTheFile) {
  const std::filesystem::path dotfiles = home_.path() / "dotfiles";
  std::filesystem::create_directories(dotfiles);
  writeFile(dotfiles / "claude.json", R"({"numStartups": 3})");
  chmod((dotfiles / "claude.json").c_str(), 0640);
  std::filesystem::create_symlink(dotfiles / "claude.json", claudeJson());
  EXPECT_EQ(prepareFiles(files()), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::is_symlink(claudeJson()));
  EXPECT_EQ(decoded(readFile(dotfiles / "claude.json").value_or("")).value("numStartups", 0), 3);
  EXPECT_EQ(decoded(readFile(claudeJson()).value_or("")).value("theme", ""), "dark");
  struct stat st {};
  ASSERT_EQ(stat(claudeJson().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Another user's file behind a link (a shared dotfile) is left alone, and
// said.
TEST_F(PreparedFiles, AnotherUsersFileIsLeftAlone) {
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a file to another user needs root";
  const TempDir shared;
  const std::filesystem::path theirs = shared.path() / "claude.json";
  writeFile(theirs, R"({"numStartups": 1})");
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  std::filesystem::create_symlink(theirs, claudeJson());
  const std::vector<std::string> lines = prepareFiles(files());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "tarnwick: " + theirs.string() + " is not a file of your own; it was left as it is");
  EXPECT_EQ(readFile(theirs), R"({"numStartups": 1})");
  struct stat st {};
  ASSERT_EQ(stat(theirs.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
}

// A running Claude Code saves its state often: a save between this read and
// the rename is kept, and the edit is made again on it.
TEST_F(PreparedFiles, AnotherWritersChangeSurvives) {
  writeFile(claudeJson(), R"({"numStartups": 1})");
  int calls = 0;
  const std::filesystem::path path = claudeJson();
  std::vector<FileEdit> edits = {
      {path.string(), 0600, false, [&](std::optional<std::string_view> text) {
         if (++calls == 1) {
           // The other writer's save, made while this edit is made; the
           // clock may not move between the two writes, the size does.
           writeFile(path, R"({"numStartups": 2, "tipsHistory": {}})");
         }
         return editedState(text, {kTail, "", false});
       }}};
  EXPECT_EQ(prepareFiles(edits), std::vector<std::string>{});
  EXPECT_EQ(calls, 2);
  const Json after = decoded(readFile(claudeJson()).value_or(""));
  EXPECT_EQ(after.value("numStartups", 0), 2);
  EXPECT_TRUE(after.contains("tipsHistory"));
  EXPECT_EQ(after["customApiKeyResponses"]["approved"], Json({kTail}));
}

// A writer that cuts the file short while it is read (pages of the file
// that are gone fault): the read is taken as cut, and made again.
TEST_F(PreparedFiles, AFileCutShortWhileReadIsReadAgain) {
  const std::string big = R"({"numStartups": 1, "pad": ")" + std::string(20000, 'p') + "\"}";
  writeFile(claudeJson(), big);
  int calls = 0;
  const std::filesystem::path path = claudeJson();
  std::vector<FileEdit> edits = {
      {path.string(), 0600, false, [&](std::optional<std::string_view> text) {
         if (++calls == 1) {
           EXPECT_EQ(truncate(path.c_str(), 0), 0);
           // What is read of it now is past its end.
           std::size_t sum = 0;
           for (const char c : *text)
             sum += static_cast<unsigned char>(c);
           EXPECT_LT(sum, 'p' * 20000u);
           writeFile(path, R"({"numStartups": 2})");
         }
         return editedState(text, kWithTail);
       }}};
  EXPECT_EQ(prepareFiles(edits), std::vector<std::string>{});
  EXPECT_EQ(calls, 2);
  const Json after = decoded(readFile(claudeJson()).value_or(""));
  EXPECT_EQ(after.value("numStartups", 0), 2);
  EXPECT_EQ(after.value("hasCompletedOnboarding", false), true);
}

TEST_F(PreparedFiles, WhatIsNoFileIsSaidAndLeft) {
  std::filesystem::create_directories(claudeJson());  // a directory in its place
  writeFile(home_.path() / ".claude", "not a directory");
  const std::vector<std::string> lines = prepareFiles(files());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "tarnwick: " + claudeJson().string() +
                          " is not a file of your own; it was left as it is");
  EXPECT_EQ(lines[1], "tarnwick: cannot read " + settings().string() + ": Not a directory")
      << lines[1];
  EXPECT_EQ(readFile(home_.path() / ".claude"), "not a directory");
}

// On a full disk neither file is cut short: the old one stays whole, no
// temporary file is left, and the launch says why. A child makes the
// edits in a mount namespace of its own, with a small file system as
// HOME, filled.
TEST(PreparedFilesOnAFullDisk, StayWhole) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a private mount of a small file system needs root";
  const TempDir home;
  const std::string before = R"({"numStartups": 3, "pad": ")" + std::string(40000, 'p') + "\"}";
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child = fork();
  if (child == 0) {
    ::close(pipe[0]);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("tmpfs", home.str().c_str(), "tmpfs", 0, "size=128k") != 0)
      _exit(99);
    const std::filesystem::path state = home.path() / ".claude.json";
    writeFile(state, before);
    std::filesystem::create_directories(home.path() / ".claude");
    {
      std::ofstream fill(home.path() / "fill");
      const std::string block(4096, 'f');
      while (fill.write(block.data(), static_cast<std::streamsize>(block.size())))
        ;
    }
    std::string report;
    for (const std::string& line : prepareFiles(
             {{state.string(), 0600, false,
               [](std::optional<std::string_view> text) {
                 return editedState(text, {kTail, "", false});
               }},
              {(home.path() / ".claude" / "settings.json").string(), 0666, true, editedSettings}}))
      report += line + "\n";
    report += readFile(state) == before ? "WHOLE\n" : "CHANGED\n";
    for (const auto& dir : {home.path(), home.path() / ".claude"}) {
      for (const auto& entry : std::filesystem::directory_iterator(dir))
        report += entry.path().filename().string() + " ";
    }
    (void)!::write(pipe[1], report.data(), report.size());
    _exit(0);
  }
  ::close(pipe[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string home_ = home.str();
  EXPECT_NE(
      report.find("tarnwick: cannot write " + home_ + "/.claude.json: No space left on device\n"),
      std::string::npos)
      << report;
  EXPECT_NE(report.find("tarnwick: cannot write " + home_ +
                        "/.claude/settings.json: No space left on device\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("WHOLE\n"), std::string::npos) << report;
  EXPECT_EQ(report.find(".tarnwick-"), std::string::npos) << report;  // no temporary file left
}

}  // namespace
}  // namespace launch
