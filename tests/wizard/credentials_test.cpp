// The key step: submissions checked per provider, stored and saved.
#include "wizard/credentials.hpp"

#include <gtest/gtest.h>

#include "api_keys.hpp"
#include "rows.hpp"
#include "tui/utf8.hpp"
#include "wizard/view.hpp"
#include "wizard_test_support.hpp"

namespace wizard {
namespace {

using namespace wizard::testing;
using testing_support::fullKey;
using testing_support::sizedKey;

struct SubmitCase {
  std::string provider;
  std::string typed;
  std::string message;  // empty: accepted
  std::string stored;
};

void PrintTo(const SubmitCase& row, std::ostream* os) {
  testing_support::printFields(os, "provider", row.provider, "typed", row.typed, "message",
                               row.message, "stored", row.stored);
}

class Submissions : public ::testing::TestWithParam<SubmitCase> {};

TEST_P(Submissions, CheckTheFormThenStoreAndSave) {
  const SubmitCase& c = GetParam();
  Model m = freshModel();
  m.state = stateCredentials;
  m.session.Provider = c.provider;
  m.secrets["other"] = "kept";
  m.textInput.setValue(c.typed);
  const Reply reply = press(m, "enter");
  EXPECT_EQ(m.textInput.value(), c.typed);  // the field keeps the untrimmed text
  if (!c.message.empty()) {
    EXPECT_EQ(reply, tui::Command::None);
    EXPECT_EQ(m.credsValidMsg, c.message);
    EXPECT_EQ(m.state, stateCredentials);
    EXPECT_EQ(m.secrets.count(c.provider), 0u);
    return;
  }
  const std::map<std::string, std::string> stored = {{"other", "kept"}, {c.provider, c.stored}};
  EXPECT_EQ(reply, Reply(tui::Command::ClearScreen, {StoreKey{c.provider, c.stored}}));
  EXPECT_TRUE(m.credsValidMsg.empty());
  EXPECT_EQ(m.state, stateModel);
  EXPECT_EQ(m.cursor, 0);
  EXPECT_EQ(m.secrets, stored);
}

const std::string kOrMsg = "Error: OpenRouter keys usually start with 'sk-or-v1-'";
const std::string kAntMsg = "Error: Anthropic keys must start with 'sk-ant-'";
const std::string kOaMsg = "Error: Invalid OpenAI key format";
const std::string kGemMsg = "Error: Gemini keys usually start with 'AIza'";
const std::string kEmpty = "Error: Key cannot be empty.";
const std::string kOrShort =
    "Error: OpenRouter keys have at least 73 characters ('sk-or-v1-' and 64 more); this one has ";
const std::string kAntShort =
    "Error: Anthropic keys have at least 108 characters ('sk-ant-' and 101 more); this one has ";
const std::string kOaShort =
    "Error: OpenAI keys have at least 51 characters ('sk-' and 48 more); this one has ";
const std::string kGemShort =
    "Error: Google Gemini keys have at least 39 characters ('AIza' and 35 more); this one has ";

// A key accepted as typed, or refused with the message.
SubmitCase accepted(std::string provider, const std::string& key) {
  return {std::move(provider), key, "", key};
}
SubmitCase refused(std::string provider, std::string typed, std::string message) {
  return {std::move(provider), std::move(typed), std::move(message), ""};
}

INSTANTIATE_TEST_SUITE_P(
    Table, Submissions,
    ::testing::Values(
        // Each provider's shortest real key passes, one character less is
        // a key cut short (the prefix alone too).
        accepted("openrouter", sizedKey("sk-or-v1-", 73)),
        refused("openrouter", sizedKey("sk-or-v1-", 72), kOrShort + "72."),
        refused("openrouter", "sk-or-v1-", kOrShort + "9."),
        accepted("anthropic", sizedKey("sk-ant-api03-", 108)),
        refused("anthropic", sizedKey("sk-ant-api03-", 107), kAntShort + "107."),
        refused("anthropic", "sk-ant-", kAntShort + "7."), accepted("openai", sizedKey("sk-", 51)),
        accepted("openai", fullKey("sk-proj-")),
        refused("openai", sizedKey("sk-", 50), kOaShort + "50."),
        refused("openai", "sk-", kOaShort + "3."), accepted("gemini", sizedKey("AIza", 39)),
        refused("gemini", sizedKey("AIzaSyX", 38), kGemShort + "38."),
        refused("gemini", "AIza", kGemShort + "4."),
        // A wrong start is said as such, at any length.
        refused("openrouter", fullKey("sk-or-abc"), kOrMsg),
        refused("openrouter", fullKey("sk-ant-sk-or-v1-"), kOrMsg),
        refused("openrouter", fullKey("SK-OR-V1-abc"), kOrMsg),
        refused("openrouter", "sk-or-abc", kOrMsg), refused("anthropic", "sk-an", kAntMsg),
        refused("anthropic", fullKey("sk-or-v1-x"), kAntMsg),
        refused("openai", fullKey("sk-or-abc"), kOaMsg),
        refused("openai", fullKey("sk-ant-x"), kOaMsg), refused("openai", "pk-abc", kOaMsg),
        refused("gemini", fullKey("aiza123"), kGemMsg), refused("gemini", "AIZA123", kGemMsg),
        accepted("mystery", "anything"), refused("openai", "", kEmpty),
        refused("openai", "   ", kEmpty), refused("gemini", "\u00a0\u3000", kEmpty),
        // Trimmed before the check; white space inside is kept.
        SubmitCase{"openai", "  " + fullKey("sk-abc") + "  ", "", fullKey("sk-abc")},
        SubmitCase{"openai", "\u00a0" + fullKey("sk-abc") + "\u2003", "", fullKey("sk-abc")},
        refused("openai", "  sk-abc  ", kOaShort + "6."), accepted("openai", fullKey("sk-a b")),
        SubmitCase{"openai", " " + fullKey("sk-a\u00a0b") + " ", "", fullKey("sk-a\u00a0b")}));

TEST(Credentials, RefusedThenAcceptedAfterEditing) {
  Model m = freshModel();
  m.state = stateProvider;
  m.cursor = 1;
  press(m, "enter");  // anthropic
  ASSERT_EQ(m.state, stateCredentials);
  press(m, "bad");
  press(m, "enter");
  EXPECT_EQ(m.credsValidMsg, kAntMsg);
  press(m, "ctrl+u");  // ctrl+u empties; the message stays while editing
  press(m, fullKey("sk-ant-good"));
  EXPECT_EQ(m.credsValidMsg, kAntMsg);
  EXPECT_EQ(press(m, "enter"),
            Reply(tui::Command::ClearScreen, {StoreKey{"anthropic", fullKey("sk-ant-good")}}));
  EXPECT_TRUE(m.credsValidMsg.empty());
  EXPECT_EQ(m.state, stateModel);
  // Back from the model list the stored key is in the field, as stars.
  press(m, "esc");
  EXPECT_EQ(m.state, stateCredentials);
  EXPECT_EQ(m.textInput.value(), fullKey("sk-ant-good"));
  EXPECT_EQ(View(m, makeTheme({})).find("sk-ant-good"), std::string::npos);
}

// OpenAI's project and service-account keys (164 characters), Anthropic's
// (108), OpenRouter's (73), Gemini's (39): typed or pasted, each is stored
// whole.
struct RealKey {
  const char* name;
  const char* provider;
  std::string key;
};

std::string letters(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    out += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"[i * 7 % 64];
  return out;
}

const RealKey kRealKeys[] = {
    {"openai_project", "openai", "sk-proj-" + letters(74) + "T3BlbkFJ" + letters(74)},
    {"openai_service_account", "openai", "sk-svcacct-" + letters(71) + "T3BlbkFJ" + letters(74)},
    {"anthropic", "anthropic", "sk-ant-api03-" + letters(95)},
    {"openrouter", "openrouter", "sk-or-v1-" + letters(64)},
    {"gemini", "gemini", "AIza" + letters(35)},
};

TEST(Credentials, RealKeysAreStoredWholeTypedOrPasted) {
  for (const RealKey& k : kRealKeys) {
    for (const bool pasted : {false, true}) {
      Model m = freshModel();
      m.state = stateCredentials;
      m.session.Provider = k.provider;
      m = Update(std::move(m), pasted ? tui::Key::pasted(k.key) : tui::Key::characters(k.key), {})
              .model;
      EXPECT_EQ(press(m, "enter"), Reply(tui::Command::ClearScreen, {StoreKey{k.provider, k.key}}))
          << k.name << (pasted ? " pasted" : " typed");
      EXPECT_EQ(m.secrets[k.provider], k.key) << k.name;
    }
  }
}

// A stored key taken as it stands is written back byte for byte, whatever
// the field shows of it: longer than the field's limit, or holding a tab,
// a BEL or U+0085 (which the field cleans for display).
TEST(Credentials, AStoredKeyUsedAsItStandsIsWrittenBackByteForByte) {
  for (const std::string& stored :
       {"sk-" + std::string(157, 'x'), "sk-" + std::string(5000, 'y'), fullKey("sk-a\tb"),
        fullKey("sk-a\ab"), fullKey("sk-a\u0085b")}) {
    Model m = freshModel();
    m.secrets["openai"] = stored;
    m.cursor = 3;
    press(m, "enter");  // the provider: the stored key is filled in
    ASSERT_EQ(m.state, stateCredentials);
    EXPECT_EQ(press(m, "enter"), tui::Command::ClearScreen) << stored.size();
    EXPECT_EQ(m.state, stateModel);
    EXPECT_EQ(m.secrets["openai"], stored);
  }
}

// A key that could not be stored: the step says why, the key is used for
// this launch, and enter goes on without trying to store it again.
TEST(Credentials, AKeyThatCouldNotBeStoredIsSaidAndUsed) {
  Model m = freshModel();
  m.cursor = 3;
  press(m, "enter");
  m = Update(std::move(m), tui::Key::characters(fullKey("sk-typed")), {}).model;
  ASSERT_EQ(press(m, "enter"),
            Reply(tui::Command::ClearScreen, {StoreKey{"openai", fullKey("sk-typed")}}));
  m = Update(std::move(m),
             Outcome(KeyStored{false, "cannot write secrets.json: No space left on device"}));
  EXPECT_EQ(m.state, stateCredentials);
  EXPECT_EQ(m.credsValidMsg,
            "Key not saved: cannot write secrets.json: No space left on device. It is used for "
            "this launch; enter goes on.");
  EXPECT_EQ(m.secrets["openai"], fullKey("sk-typed"));
  EXPECT_EQ(press(m, "enter"), tui::Command::ClearScreen);  // no second StoreKey
  EXPECT_EQ(m.state, stateModel);
  EXPECT_TRUE(m.credsValidMsg.empty());
}

// Beyond the field's limit a text is refused whole with a message; the
// field and the stored key stay as they were.
TEST(Credentials, TextBeyondTheLimitIsRefusedWithAMessage) {
  Model m = freshModel();
  m.secrets["openai"] = fullKey("sk-stored");
  m.cursor = 3;
  press(m, "enter");
  m = Update(std::move(m), tui::Key::pasted("sk-" + std::string(kKeyCharLimit, 'z')), {}).model;
  EXPECT_EQ(m.credsValidMsg,
            "Error: Keys are at most 4096 characters long; that text was not added.");
  EXPECT_EQ(m.textInput.value(), fullKey("sk-stored"));
  EXPECT_EQ(press(m, "enter"), tui::Command::ClearScreen);  // the stored key, as it stands
}

TEST(Credentials, StoredKeyOfTheWrongFormIsRefusedLikeATypedOne) {
  Model m = freshModel();
  m.secrets["gemini"] = "not-google";
  m.cursor = 2;
  press(m, "enter");
  press(m, "enter");
  EXPECT_EQ(m.credsValidMsg, kGemMsg);
}

TEST(Credentials, CarriageReturnSubmitsLineFeedDoesNot) {
  Model m = freshModel();
  m.state = stateCredentials;
  m.session.Provider = "openai";
  press(m, fullKey("sk-pasted"));
  press(m, "ctrl+j");  // a line feed only inserts nothing
  EXPECT_EQ(m.state, stateCredentials);
  EXPECT_EQ(m.textInput.value(), fullKey("sk-pasted"));
  press(m, "enter");
  EXPECT_EQ(m.state, stateModel);
  EXPECT_EQ(m.secrets["openai"], fullKey("sk-pasted"));
}

TEST(Credentials, WizardKeysAreTypedOrIgnored) {
  Model m = freshModel();
  m.state = stateCredentials;
  for (std::string_view key : {"q", "j", "k"})
    press(m, key);
  for (std::string_view key : {"up", "down", "tab", "ctrl+v"})
    press(m, key);
  EXPECT_EQ(m.textInput.value(), "qjk");
  EXPECT_EQ(m.state, stateCredentials);
}

struct OverwriteCase {
  std::vector<std::string> keys;  // pressed after the step opens with the stored key
  std::string value;
};

void PrintTo(const OverwriteCase& row, std::ostream* os) {
  testing_support::printFields(os, "keys", row.keys, "value", row.value);
}

class Overwrite : public ::testing::TestWithParam<OverwriteCase> {};

// "type to over-write" over-writes: the first text typed or pasted replaces
// the stored key whole, also after a cursor move or a deletion (the hidden
// key is never spliced); once the field is emptied, typing is plain typing.
TEST_P(Overwrite, FirstTypedTextReplacesTheStoredKey) {
  for (bool fromModelList : {false, true}) {
    Model m = freshModel();
    m.secrets["openrouter"] = "sk-or-v1-OLD";
    if (fromModelList) {
      m.session.Provider = "openrouter";
      m.state = stateModel;
      press(m, "esc");
    } else {
      press(m, "enter");
    }
    ASSERT_EQ(m.state, stateCredentials);
    for (const std::string& key : GetParam().keys)
      press(m, key);
    EXPECT_EQ(m.textInput.value(), GetParam().value) << fromModelList;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Overwrite,
    ::testing::Values(OverwriteCase{{"sk-or-v1-NEW"}, "sk-or-v1-NEW"},
                      OverwriteCase{{"sk-or-v1-", "NEW"}, "sk-or-v1-NEW"},
                      OverwriteCase{{"backspace", "D"}, "D"}, OverwriteCase{{"left", "X"}, "X"},
                      OverwriteCase{{"home", "X"}, "X"},
                      OverwriteCase{{"backspace", "sk-or-v1-", "NEW"}, "sk-or-v1-NEW"},
                      OverwriteCase{{"ctrl+u", "NEW", "left", "X"}, "NEXW"},
                      OverwriteCase{{"up", "tab"}, "sk-or-v1-OLD"}));

TEST(TrimWhiteSpace, UnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trimWhiteSpace(" \t\n a b \r\v\f"), "a b");
  EXPECT_EQ(trimWhiteSpace("\u0085\u1680\u2000x\u200a\u2028\u2029\u202f\u205f\u3000"), "x");
  EXPECT_EQ(trimWhiteSpace("\u200bx"), "\u200bx");  // zero width space is not White_Space
  EXPECT_EQ(trimWhiteSpace(""), "");
}

// A stored key named without being shown: its provider's prefix, stars
// and at most its last four characters, never more than a quarter of what
// follows the prefix; a key of eight characters or fewer is only stars.
TEST(MaskedKey, ShowsThePrefixAndAtMostTheLastFour) {
  const struct {
    const char* provider;
    std::string key;
    std::string masked;
  } cases[] = {
      {"openrouter", "sk-or-v1-" + std::string(60, 'f') + "a1b2", "sk-or-v1-…****a1b2"},
      {"anthropic", fullKey("sk-ant-api03-") + "WXYZ", "sk-ant-…****WXYZ"},
      {"gemini", "AIza" + std::string(31, 'x') + "Q9z8", "AIza…****Q9z8"},
      {"openai", "sk-proj-" + std::string(40, 'p') + "LAST", "sk-…****LAST"},
      // Short after the prefix: fewer characters shown.
      {"openrouter", "sk-or-v1-abcdefgh", "sk-or-v1-…****gh"},
      {"openrouter", "sk-or-v1-abc", "sk-or-v1-…****"},
      // A key that does not begin as its provider's do: no prefix shown.
      {"openai", "not-a-key-at-all-1234", "****1234"},
      {"openrouter", "sk-ant-api03-" + std::string(50, 'k') + "9f3c", "****9f3c"},
      {"tarnwick", "any-managed-text-9876", "****9876"},
      {"unknown", "abcdefghijklm", "****klm"},
      {"openai", "123456789", "****89"},
      // Eight characters or fewer: only stars, the prefix neither.
      {"openai", "sk-12345", "****"},
      {"gemini", "AIza", "****"},
      {"openai", "", "****"},
      // Characters, not bytes; control characters never reach the terminal.
      {"unknown", "ключ-ключ-ключ-ключ", "****ключ"},
      {"unknown", "abcdefghijkl\x1b[2J", "****?[2J"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(maskedKey(c.provider, c.key), c.masked) << c.provider << " " << c.key;
}

}  // namespace
}  // namespace wizard
