// The key step end to end: what the user types never shows, only stars;
// refused keys keep their text; an accepted key is saved with mode 0600.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e_fixture.hpp"

namespace {

using namespace testing_support;

class Credentials : public ProgramTest {
 protected:
  // Opens the key step of the provider `downs` rows below the first.
  std::unique_ptr<PtySession> openKeyStep(int downs) {
    auto pty = start();
    EXPECT_TRUE(pty->waitForText("Step 1: Choose Provider"));
    for (int i = 0; i < downs; ++i)
      pty->press(kDown);
    pty->press(kEnter);
    EXPECT_TRUE(pty->waitForText("◇  Enter your API Key:"));
    return pty;
  }
  std::filesystem::path secretsPath() const { return configDir() / "secrets.json"; }
};

TEST_F(Credentials, TypedKeyShowsOnlyStarsAndIsSavedWhenGood) {
  auto pty = openKeyStep(0);
  EXPECT_TRUE(pty->waitForText("│  > sk-..."));
  pty->press("sk-ant-");
  pty->press("secret");
  ASSERT_TRUE(pty->waitForText("│  > " + std::string(13, '*')));
  EXPECT_TRUE(pty->waitForText("◇  Press Enter to use existing key, or type to over-write:"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Error: OpenRouter keys usually start with 'sk-or-v1-'"));
  EXPECT_TRUE(pty->waitForText("│  > " + std::string(13, '*')));  // the text stays
  EXPECT_FALSE(std::filesystem::exists(secretsPath()));

  // A key of the right start cut short is refused, nothing stored.
  pty->press("\x15");  // ctrl+u
  pty->press("sk-or-v1-");
  pty->press("topsecret");
  pty->press(kEnter);
  ASSERT_TRUE(
      pty->waitForText("Error: OpenRouter keys have at least 73 characters ('sk-or-v1-' "
                       "and 64 more); this one has 18."));
  EXPECT_FALSE(std::filesystem::exists(secretsPath()));

  // The rest of it typed on: accepted.
  const std::string key = sizedKey("sk-or-v1-topsecret", 73);
  pty->press(key.substr(18));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model (OpenRouter)"));
  EXPECT_EQ(storedKeys(), (store::Secrets{{"openrouter", key}}));
  struct stat st {};
  ASSERT_EQ(stat(secretsPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Back from the model list, the stored key is in the field as stars.
  pty->press(kEsc);
  ASSERT_TRUE(pty->waitForText("Press Enter to use existing key"));
  EXPECT_TRUE(pty->waitForText("│  > " + std::string(kKeyFieldStars, '*')));
  EXPECT_EQ(pty->rawOutput().find("topsecret"), std::string::npos);
  EXPECT_EQ(pty->rawOutput().find("sk-ant-"), std::string::npos);
  pty->press(kEsc);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->press("q");
  expectCleanExit(*pty);
}

TEST_F(Credentials, PasteEndingInCarriageReturnSubmits) {
  auto pty = openKeyStep(3);  // OpenAI
  const std::string key = sizedKey("sk-pasted-key", 51);
  pty->press(key + "\n");  // a line feed (ctrl+j) submits nothing
  ASSERT_TRUE(pty->waitForText("│  > " + std::string(kKeyFieldStars, '*')));
  EXPECT_TRUE(pty->waitForText("Credentials for openai"));
  pty->press("\x15");
  pty->press(key + "\r");
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model (OpenAI)"));
  EXPECT_EQ(storedKeys(), (store::Secrets{{"openai", key}}));
  pty->press("q");
  expectCleanExit(*pty);
}

TEST_F(Credentials, WizardLettersAreTypedAndEscGoesBack) {
  auto pty = openKeyStep(2);  // Google Gemini
  pty->press("q");
  pty->press("j");
  pty->press("k");
  ASSERT_TRUE(pty->waitForText("│  > ***"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Error: Gemini keys usually start with 'AIza'"));
  pty->press(kEsc);
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->press("\x03");
  expectCleanExit(*pty);
}

TEST_F(Credentials, EmptyKeyIsRefused) {
  auto pty = openKeyStep(1);
  pty->press(" ");
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("│  Error: Key cannot be empty."));
  pty->press("\x03");
  expectCleanExit(*pty);
}

// The reproduction of a glued key: with a key stored, typing a new one
// over-writes it; the other keys stay.
TEST_F(Credentials, TypingOverAStoredKeyReplacesIt) {
  writeFile(secretsPath(),
            "{\"openrouter\": \"sk-or-v1-OLDKEY-1111111111\", \"openai\": \"sk-kept\"}");
  const std::string key = fullKey("sk-or-v1-NEWKEY-2222222222");
  auto pty = start();
  ASSERT_TRUE(pty->waitForText("Step 1: Choose Provider"));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Press Enter to use existing key, or type to over-write:"));
  // A paste cut short is refused, and the stored key stays as it was.
  const std::string before = readFile(secretsPath()).value_or("");
  pty->press(key.substr(0, 40));
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("this one has 40."));
  EXPECT_EQ(readFile(secretsPath()), before);
  pty->press("\x15");
  pty->press(key);
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model (OpenRouter)"));
  EXPECT_EQ(readFile(secretsPath()),
            "{\n  \"openai\": \"sk-kept\",\n  \"openrouter\": \"" + key + "\"\n}");
  pty->press("q");
  expectCleanExit(*pty);
}

// A secrets file with a trailing comma is kept aside, not lost, and the new
// file is readable by its owner only.
TEST_F(Credentials, ABrokenSecretsFileIsKeptAside) {
  const std::string broken =
      "{\"openrouter\": \"sk-or-v1-OLDKEY-1111111111\", \"openai\": \"sk-kept\",}";
  writeFile(secretsPath(), broken);
  chmod(secretsPath().c_str(), 0644);
  auto pty = openKeyStep(0);
  const std::string key = fullKey("sk-or-v1-NEWKEY-2222222222");
  pty->press(key);
  pty->press(kEnter);
  ASSERT_TRUE(pty->waitForText("Step 2: Choose Model (OpenRouter)"));
  EXPECT_EQ(readFile(secretsPath()), "{\n  \"openrouter\": \"" + key + "\"\n}");
  struct stat st {};
  ASSERT_EQ(stat(secretsPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(configDir())) {
    if (entry.path().filename().string().rfind("secrets.json.invalid-", 0) == 0) {
      ++aside;
      EXPECT_EQ(readFile(entry.path()), broken);
    }
  }
  EXPECT_EQ(aside, 1);
  pty->press("q");
  expectCleanExit(*pty);
}

}  // namespace
