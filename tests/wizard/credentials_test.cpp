// The key step: submissions checked per provider, stored and saved.
#include "wizard/credentials.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "store/files.hpp"
#include "store/json_encode.hpp"
#include "store/store.hpp"
#include "temp_dir.hpp"
#include "tui/utf8.hpp"
#include "wizard/view.hpp"
#include "wizard_test_support.hpp"

namespace wizard {
namespace {

using namespace wizard::testing;
using testing_support::TempDir;
using tui::Command;

struct SubmitCase {
  std::string provider;
  std::string typed;
  std::string message;  // empty: accepted
  std::string stored;
};

class Submissions : public ::testing::TestWithParam<SubmitCase> {
 protected:
  void SetUp() override {
    model_ = freshModel();
    model_.configDir = store::openConfigDir(home_.str());
    model_.state = stateCredentials;
    model_.session.Provider = GetParam().provider;
    model_.secrets["other"] = "kept";
  }
  TempDir home_;
  Model model_;
};

TEST_P(Submissions, CheckTheFormThenStoreAndSave) {
  const SubmitCase& c = GetParam();
  model_.textInput.setValue(c.typed);
  const Command command = feed(model_, kEnter);
  const auto file = store::readWholeFile(model_.configDir + "/secrets.json");
  EXPECT_EQ(model_.textInput.value(), c.typed);  // the field keeps the untrimmed text
  if (!c.message.empty()) {
    EXPECT_EQ(command, Command::None);
    EXPECT_EQ(model_.credsValidMsg, c.message);
    EXPECT_EQ(model_.state, stateCredentials);
    EXPECT_EQ(model_.secrets.count(c.provider), 0u);
    EXPECT_FALSE(file.has_value());
    return;
  }
  EXPECT_EQ(command, Command::ClearScreen);
  EXPECT_TRUE(model_.credsValidMsg.empty());
  EXPECT_EQ(model_.state, stateModel);
  EXPECT_EQ(model_.cursor, 0);
  EXPECT_EQ(model_.secrets[c.provider], c.stored);
  EXPECT_EQ(model_.secrets["other"], "kept");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(*file, store::encodeSecrets({{"other", "kept"}, {c.provider, c.stored}}));
  struct stat st {};
  stat((model_.configDir + "/secrets.json").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0077, 0u);  // never readable by others
}

const std::string kOrMsg = "Error: OpenRouter keys usually start with 'sk-or-v1-'";
const std::string kAntMsg = "Error: Anthropic keys must start with 'sk-ant-'";
const std::string kOaMsg = "Error: Invalid OpenAI key format";
const std::string kGemMsg = "Error: Gemini keys usually start with 'AIza'";
const std::string kEmpty = "Error: Key cannot be empty.";

INSTANTIATE_TEST_SUITE_P(
    Table, Submissions,
    ::testing::Values(
        SubmitCase{"openrouter", "sk-or-v1-abc", "", "sk-or-v1-abc"},
        SubmitCase{"openrouter", "sk-or-v1-", "", "sk-or-v1-"},
        SubmitCase{"openrouter", "sk-or-abc", kOrMsg, ""},
        SubmitCase{"openrouter", "sk-ant-sk-or-v1-", kOrMsg, ""},
        SubmitCase{"openrouter", "SK-OR-V1-abc", kOrMsg, ""},
        SubmitCase{"anthropic", "sk-ant-abc", "", "sk-ant-abc"},
        SubmitCase{"anthropic", "sk-ant-", "", "sk-ant-"},
        SubmitCase{"anthropic", "sk-an", kAntMsg, ""},
        SubmitCase{"anthropic", "sk-or-v1-x", kAntMsg, ""},
        SubmitCase{"openai", "sk-abc", "", "sk-abc"}, SubmitCase{"openai", "sk-", "", "sk-"},
        SubmitCase{"openai", "sk-or-abc", kOaMsg, ""}, SubmitCase{"openai", "sk-ant-x", kOaMsg, ""},
        SubmitCase{"openai", "pk-abc", kOaMsg, ""}, SubmitCase{"gemini", "AIzaSyX", "", "AIzaSyX"},
        SubmitCase{"gemini", "AIza", "", "AIza"}, SubmitCase{"gemini", "aiza123", kGemMsg, ""},
        SubmitCase{"gemini", "AIZA123", kGemMsg, ""},
        SubmitCase{"mystery", "anything", "", "anything"}, SubmitCase{"openai", "", kEmpty, ""},
        SubmitCase{"openai", "   ", kEmpty, ""}, SubmitCase{"gemini", "\u00a0\u3000", kEmpty, ""},
        SubmitCase{"openai", "  sk-abc  ", "", "sk-abc"},
        SubmitCase{"openai", "\u00a0sk-abc\u2003", "", "sk-abc"},
        SubmitCase{"openai", "sk-a b", "", "sk-a b"},
        SubmitCase{"openai", " sk-a\u00a0b ", "", "sk-a\u00a0b"}));

TEST(Credentials, MessagesHaveTheirLengths) {
  EXPECT_EQ(tui::toCodePoints(kOrMsg).size(), 53u);
  EXPECT_EQ(tui::toCodePoints(kAntMsg).size(), 47u);
  EXPECT_EQ(tui::toCodePoints(kGemMsg).size(), 44u);
}

TEST(Credentials, RefusedThenAcceptedAfterEditing) {
  TempDir home;
  Model m = freshModel();
  m.configDir = store::openConfigDir(home.str());
  m.state = stateProvider;
  m.cursor = 1;
  feed(m, kEnter);  // anthropic
  ASSERT_EQ(m.state, stateCredentials);
  feed(m, "bad");
  feed(m, kEnter);
  EXPECT_EQ(m.credsValidMsg, kAntMsg);
  feed(m, "\x15");  // ctrl+u empties; the message stays while editing
  feed(m, "sk-ant-good");
  EXPECT_EQ(m.credsValidMsg, kAntMsg);
  EXPECT_EQ(feed(m, kEnter), Command::ClearScreen);
  EXPECT_TRUE(m.credsValidMsg.empty());
  EXPECT_EQ(m.state, stateModel);
  EXPECT_EQ(store::readWholeFile(m.configDir + "/secrets.json"),
            "{\n  \"anthropic\": \"sk-ant-good\"\n}");
  // Back from the model list the stored key is in the field, as stars.
  feed(m, kEsc);
  EXPECT_EQ(m.state, stateCredentials);
  EXPECT_EQ(m.textInput.value(), "sk-ant-good");
  EXPECT_EQ(View(m).find("sk-ant-good"), std::string::npos);
}

TEST(Credentials, StoredLongKeyIsCutWhenFilledIn) {
  TempDir home;
  Model m = freshModel();
  m.configDir = store::openConfigDir(home.str());
  m.secrets["openai"] = "sk-" + std::string(157, 'x');
  m.cursor = 3;
  feed(m, kEnter);
  EXPECT_EQ(m.textInput.codePoints().size(), 156u);
  feed(m, kEnter);
  EXPECT_EQ(m.secrets["openai"], "sk-" + std::string(153, 'x'));
}

TEST(Credentials, StoredKeyOfTheWrongFormIsRefusedLikeATypedOne) {
  Model m = freshModel();
  m.secrets["gemini"] = "not-google";
  m.cursor = 2;
  feed(m, kEnter);
  feed(m, kEnter);
  EXPECT_EQ(m.credsValidMsg, kGemMsg);
}

TEST(Credentials, PasteEndingInCarriageReturnSubmitsLineFeedDoesNot) {
  TempDir home;
  Model m = freshModel();
  m.configDir = store::openConfigDir(home.str());
  m.state = stateCredentials;
  m.session.Provider = "openai";
  feed(m, "sk-pasted\n");
  EXPECT_EQ(m.state, stateCredentials);
  EXPECT_EQ(m.textInput.value(), "sk-pasted");
  feed(m, "\x15sk-pasted\r");
  EXPECT_EQ(m.state, stateModel);
  EXPECT_EQ(m.secrets["openai"], "sk-pasted");
}

TEST(Credentials, WizardKeysAreTypedOrIgnored) {
  Model m = freshModel();
  m.state = stateCredentials;
  for (std::string_view key : {"q", "j", "k"})
    feed(m, key);
  for (std::string_view key : {kUp, kDown, std::string_view("\t"), std::string_view("\x16")}) {
    feed(m, key);
  }
  EXPECT_EQ(m.textInput.value(), "qjk");
  EXPECT_EQ(m.state, stateCredentials);
}

TEST(TrimWhiteSpace, UnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trimWhiteSpace(" \t\n a b \r\v\f"), "a b");
  EXPECT_EQ(trimWhiteSpace("\u0085\u1680\u2000x\u200a\u2028\u2029\u202f\u205f\u3000"), "x");
  EXPECT_EQ(trimWhiteSpace("\u200bx"), "\u200bx");  // zero width space is not White_Space
  EXPECT_EQ(trimWhiteSpace(""), "");
}

}  // namespace
}  // namespace wizard
