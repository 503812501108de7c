// The key step end to end: what the user types never shows, only stars;
// refused keys keep their text; an accepted key is saved with mode 0600.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
  EXPECT_EQ(pty->screenText().find("Stored key:"), std::string::npos);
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

  // Back from the model list, the stored key is in the field as stars,
  // and a row names it by its prefix and its last four characters.
  pty->press(kEsc);
  ASSERT_TRUE(pty->waitForText("Press Enter to use existing key"));
  EXPECT_TRUE(pty->waitForText("│  > " + std::string(kKeyFieldStars, '*')));
  EXPECT_TRUE(pty->waitForText("│  Stored key: sk-or-v1-…****" + key.substr(key.size() - 4)));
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

namespace {

using namespace testing_support;

// --keys and --forget: what is stored, shown masked, and one key removed.
class StoredKeys : public ProgramTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(configDir());
    chmod(configDir().c_str(), 0755);
  }

  struct Said {
    int status = -1;
    std::string out;
    std::string err;
  };
  // The program with these arguments and no terminal; standard error kept
  // apart from standard output.
  Said run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    const std::string errors = (home_.path() / "stderr").string();
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$TEST_STDERR\"",
                                     TARNWICK_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("HOME=" + home_.str());
    env.push_back("TEST_STDERR=" + errors);
    const DetachedResult result = runDetached(argv, baseEnvironment(std::move(env)));
    return {result.status.exited ? result.status.code : -1, result.output,
            readFile(errors).value_or("")};
  }

  std::string secrets() const { return (configDir() / "secrets.json").string(); }
  mode_t modeOf(const std::string& path) const {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  const std::string anthropic_ = fullKey("sk-ant-api03-KEPT");
  const std::string openRouter_ = sizedKey("sk-or-v1-SHORT", 40);
  // Both, as the program writes them.
  const std::string both_ =
      "{\n  \"anthropic\": \"" + anthropic_ + "\",\n  \"openrouter\": \"" + openRouter_ + "\"\n}";
};

std::string lastFour(const std::string& key) {
  return key.substr(key.size() - 4);
}

TEST_F(StoredKeys, KeysListsEachProviderMaskedWithTheFileAndItsMode) {
  Said said = run({"--keys"});
  EXPECT_EQ(said.status, 0);
  EXPECT_EQ(said.out, "No API key is stored (" + secrets() +
                          " does not exist).\nTarnwick (Managed): TARNWICK_LLM_KEY is not set\n");

  // In the catalogue's order, whatever the file's; a key the key step
  // would refuse today says why; a file others can read is warned of and
  // left as it is.
  writeFile(secrets(), both_);
  chmod(secrets().c_str(), 0644);
  said = run({"--keys"}, {"TARNWICK_LLM_KEY=managed-secret-value"});
  EXPECT_EQ(said.status, 0);
  EXPECT_EQ(said.err, "");
  EXPECT_EQ(said.out,
            "OpenRouter  sk-or-v1-…****" + lastFour(openRouter_) +
                "  form refused: OpenRouter keys have at least 73 characters ('sk-or-v1-' and 64 "
                "more); this one has 40.\n"
                "Anthropic   sk-ant-…****" +
                lastFour(anthropic_) + "    form ok\n" + "File: " + secrets() + " (mode 0644)\n" +
                "Warning: group or others can read it; chmod 600 " + secrets() +
                " (the next start of tarnwick does the same)\n"
                "Tarnwick (Managed): TARNWICK_LLM_KEY is set\n");
  EXPECT_EQ(said.out.find("managed-secret-value"), std::string::npos);
  EXPECT_EQ(said.out.find("KEPT"), std::string::npos);
  EXPECT_EQ(modeOf(secrets()), 0644u);
  EXPECT_EQ(readFile(secrets()), both_);
}

TEST_F(StoredKeys, ForgetRemovesOneKeyAndKeepsTheOthersAsTheyWere) {
  writeFile(secrets(), both_);
  chmod(secrets().c_str(), 0644);
  Said said = run({"--forget", "OpenRouter"});
  EXPECT_EQ(said.status, 0) << said.err;
  EXPECT_EQ(said.out, "Removed the OpenRouter key sk-or-v1-…****" + lastFour(openRouter_) +
                          " from " + secrets() + "\n");
  EXPECT_EQ(readFile(secrets()), "{\n  \"anthropic\": \"" + anthropic_ + "\"\n}");
  EXPECT_EQ(modeOf(secrets()), 0600u);
  const std::string left = *readFile(secrets());

  // Nothing to remove, or no such provider: said, status 1, the file as
  // it was.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"--forget", "openrouter"}, "tarnwick: no key is stored for OpenRouter\n"},
      {{"--forget=google gemini"}, "tarnwick: no key is stored for Google Gemini\n"},
      {{"--forget", "tarnwick"},
       "tarnwick: no key is stored for Tarnwick (Managed); its key comes from TARNWICK_LLM_KEY, "
       "which this does not change\n"},
      {{"--forget", "mistral"},
       "tarnwick: no provider is named 'mistral' (providers: openrouter, anthropic, gemini, "
       "openai, tarnwick)\n"},
  };
  for (const auto& c : refused) {
    said = run(c.args);
    EXPECT_EQ(said.status, 1) << c.args.back();
    EXPECT_EQ(said.out, "") << c.args.back();
    EXPECT_EQ(said.err, c.err);
    EXPECT_EQ(readFile(secrets()), left);
  }
  said = run({"--forget"});
  EXPECT_EQ(said.status, 2);
  EXPECT_EQ(said.err.rfind("tarnwick: --forget needs a provider\nUsage: ", 0), 0u) << said.err;
}

// A lock another process holds, or a file that is not the user's own: the
// key stays, and why is said.
TEST_F(StoredKeys, ForgetLeavesAHeldOrForeignFileAlone) {
  writeFile(secrets(), both_);
  chmod(secrets().c_str(), 0600);
  {
    const int lock = ::open((configDir() / "secrets.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    const Said said = run({"--forget", "anthropic"});
    ::close(lock);
    EXPECT_EQ(said.status, 1);
    EXPECT_EQ(said.err,
              "tarnwick: cannot forget the Anthropic key: secrets.lock is held by another "
              "process\n");
    EXPECT_EQ(readFile(secrets()), both_);
  }
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a file to another user needs root";
  ASSERT_EQ(chown(secrets().c_str(), 65534, 65534), 0);
  const Said forgot = run({"--forget", "anthropic"});
  EXPECT_EQ(forgot.status, 1);
  EXPECT_EQ(forgot.err,
            "tarnwick: cannot forget the Anthropic key: secrets.json belongs to another user\n");
  const Said listed = run({"--keys"});
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.err,
            "tarnwick: " + secrets() + " is not used: secrets.json belongs to another user\n");
  EXPECT_EQ(listed.out, "");
  EXPECT_EQ(readFile(secrets()), both_);
  struct stat st {};
  ASSERT_EQ(stat(secrets().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
}

}  // namespace
