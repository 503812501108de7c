// The app as the runtime drives it: Update's answers carried out between
// messages.
#include "wizard/app.hpp"

#include <gtest/gtest.h>

#include "keys.hpp"
#include "wizard_test_support.hpp"

namespace wizard {
namespace {

using namespace wizard::testing;

// The agent list looks for the agents each time it opens: one installed
// while the wizard was open is no longer marked.
TEST(App, TheAgentListLooksForTheAgentsEachTimeItOpens) {
  int looks = 0;
  std::vector<catalogue::AgentId> missing = {catalogue::AgentId::Codex};
  Model start = freshModel();
  start.state = stateModel;
  start.session.Provider = "openai";
  WizardApp app(std::move(start), makeTheme({tui::ColorProfile::NoColor, false}), false, [&] {
    ++looks;
    return missing;
  });
  app.update(testing_support::key("enter"));
  EXPECT_EQ(looks, 1);
  EXPECT_NE(app.view().find("Codex CLI (not installed)"), std::string::npos) << app.view();

  missing.clear();  // installed in another terminal
  app.update(testing_support::key("esc"));
  EXPECT_EQ(looks, 1);
  app.update(testing_support::key("enter"));
  EXPECT_EQ(looks, 2);
  EXPECT_EQ(app.view().find("(not installed)"), std::string::npos) << app.view();
}

}  // namespace
}  // namespace wizard
