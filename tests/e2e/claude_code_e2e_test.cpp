// The real Claude Code, launched through the wizard with a stored Anthropic
// key, in a network namespace with only loopback so nothing leaves the
// machine. The preconfiguration exists so that Claude Code starts at its
// prompt: never at its first-run theme picker or its question about the API
// key, and in a folder of the user's own never at its folder question. In
// the home directory and in a folder others can change, the question is
// Claude Code's to ask, and the confirmation said so.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "agents.hpp"
#include "catalogue/catalogue.hpp"
#include "e2e_fixture.hpp"

namespace {

using namespace testing_support;

enum class Where { FreshFolder, Home, GroupWritableFolder };

struct FolderCase {
  const char* name;
  Where where;
  bool asks;  // Claude Code asks whether to trust the folder
};

void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

// What Claude Code keeps besides the launch's members: none of it may be lost.
const nlohmann::json kEarlierState = {
    {"numStartups", 4},
    {"tarnwickE2e", {{"kept", true}}},
    {"projects",
     {{"/srv/elsewhere", {{"hasTrustDialogAccepted", true}, {"allowedTools", {"Bash"}}}}}}};

class ClaudeCode : public ProgramTest, public ::testing::WithParamInterface<FolderCase> {
 protected:
  void TearDown() override {
    if (pty_)
      endLaunch(*pty_);  // whatever the agent started goes with it
  }
  // Moves the highlight to row `index` of the list on screen and chooses it.
  void chooseRow(std::size_t index, std::string_view then) {
    for (std::size_t i = 0; i < index; ++i)
      pty_->write(kDown);
    pty_->write(kEnter);
    ASSERT_TRUE(pty_->waitForText(then)) << then << "\n" << pty_->screenText();
  }

  std::unique_ptr<PtySession> pty_;
};

TEST_P(ClaudeCode, AsksAboutTheFolderOnlyWhereTheConfirmationSaidSo) {
  const FolderCase& c = GetParam();
  std::string why;
  const auto bin = agentsForNamespaceTest(why);
  if (!bin)
    GTEST_SKIP() << why;

  writeFile(configDir() / "secrets.json",
            "{\n  \"anthropic\": \"" + fullKey("sk-ant-api03-e2e-test-key-") + "\"\n}");
  writeFile(home_.path() / ".claude.json", kEarlierState.dump());
  TempDir work;
  std::filesystem::path folder = work.path();
  if (c.where == Where::Home)
    folder = home_.path();
  if (c.where == Where::GroupWritableFolder)
    chmod(folder.c_str(), 0775);

  PtyOptions options;
  options.argv = {"/usr/bin/unshare", "-n", TARNWICK_BINARY};
  options.env = {"HOME=" + home_.str(), "TERM=xterm-256color", "SHELL=/bin/bash",
                 "PATH=/usr/bin:/bin:" + bin->string()};
  options.workingDirectory = folder.string();
  options.columns = 120;
  options.rows = 40;
  pty_ = std::make_unique<PtySession>(options);

  ASSERT_TRUE(pty_->waitForText("Step 1: Choose Provider")) << pty_->screenText();
  const auto& providers = catalogue::providers();
  const auto anthropic = std::find_if(providers.begin(), providers.end(),
                                      [](const auto& p) { return p.ID == "anthropic"; });
  ASSERT_NE(anthropic, providers.end());
  chooseRow(anthropic - providers.begin(), "Press Enter to use existing key");
  pty_->write(kEnter);
  ASSERT_TRUE(pty_->waitForText("Step 2: Choose Model (Anthropic)")) << pty_->screenText();
  chooseRow(0, "Step 3: Choose Agent");
  std::size_t claudeRow = 0;
  for (catalogue::AgentId id : anthropic->Agents) {
    if (catalogue::agent(id).ID == "claude")
      break;
    if (catalogue::isAgentCompatibleWithModel(catalogue::agent(id), anthropic->Models.front()))
      ++claudeRow;
  }
  chooseRow(claudeRow, "◇  Agent: Claude Code");

  // The confirmation names the folder and what Claude Code will do there.
  const std::string shown = c.where == Where::Home ? "~" : folder.string();
  const std::string confirmation = pty_->screenText();
  if (c.asks) {
    EXPECT_NE(confirmation.find("│  Folder: " + shown + "\n"), std::string::npos) << confirmation;
    EXPECT_NE(confirmation.find(
                  "│  Claude Code will ask whether you trust it: choose Yes, I trust this folder"),
              std::string::npos)
        << confirmation;
  } else {
    EXPECT_NE(confirmation.find("│  Folder: " + shown + " (trusted for Claude Code)"),
              std::string::npos)
        << confirmation;
  }
  pty_->write(kEnter);

  // Its prompt, or its question; never its onboarding or its key question.
  bool forbidden = false;
  bool question = false;
  const bool reached = pty_->waitUntil(
      [&] {
        const std::string screen = pty_->screenText();
        forbidden |= screen.find("Choose the text style") != std::string::npos ||
                     screen.find("Do you want to use this API key") != std::string::npos;
        question |= screen.find("No, exit") != std::string::npos;
        return forbidden || question || screen.find("accept edits on") != std::string::npos;
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(reached) << pty_->screenText();
  EXPECT_FALSE(forbidden) << pty_->screenText();
  EXPECT_EQ(question, c.asks) << pty_->screenText();

  // Claude Code's earlier state is all there; the folder is trusted only
  // where the confirmation said so.
  for (pid_t pid : descendantsOf(pty_->pid()))
    kill(pid, SIGKILL);
  const auto state = nlohmann::json::parse(readFile(home_.path() / ".claude.json").value_or("null"),
                                           nullptr, false);
  ASSERT_TRUE(state.is_object()) << state;
  EXPECT_EQ(state["tarnwickE2e"], kEarlierState["tarnwickE2e"]) << state.dump(2);
  EXPECT_EQ(state["projects"]["/srv/elsewhere"], kEarlierState["projects"]["/srv/elsewhere"]);
  EXPECT_EQ(state["projects"].contains(folder.string()) &&
                state["projects"][folder.string()].value("hasTrustDialogAccepted", false),
            !c.asks)
      << state.dump(2);
}

INSTANTIATE_TEST_SUITE_P(Folders, ClaudeCode,
                         ::testing::Values(FolderCase{"fresh_folder", Where::FreshFolder, false},
                                           FolderCase{"home", Where::Home, true},
                                           FolderCase{"group_writable", Where::GroupWritableFolder,
                                                      true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
