// Two instances over the same HOME, storing keys in turn: every read of
// secrets.json sees a whole file, and each keeps the other's key.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "e2e_fixture.hpp"

namespace {

using namespace testing_support;

using Instances = ProgramTest;

TEST_F(Instances, NeverLeaveAPartialSecretsFile) {
  const std::string keyA = fullKey("sk-instance-a-0123456789");
  const std::string keyB = fullKey("AIzaInstanceB0123456789");
  const std::string openai = "{\n  \"openai\": \"" + keyA + "\"\n}";
  const std::string both = "{\n  \"gemini\": \"" + keyB + "\",\n  \"openai\": \"" + keyA + "\"\n}";
  auto a = start();
  auto b = start();
  ASSERT_TRUE(a->waitForText("Step 1: Choose Provider"));
  ASSERT_TRUE(b->waitForText("Step 1: Choose Provider"));
  for (int i = 0; i < 3; ++i)
    a->press(kDown);
  a->press(kEnter);
  b->press(kDown);
  b->press(kDown);
  b->press(kEnter);
  ASSERT_TRUE(a->waitForText("Credentials for openai"));
  ASSERT_TRUE(b->waitForText("Credentials for gemini"));
  a->press(keyA);
  b->press(keyB);

  // A reader beside the saves; joined on every way out of the test, a
  // failed ASSERT included (a joinable thread would end the whole binary).
  struct Reader {
    std::atomic<bool> done{false};
    std::thread thread;
    ~Reader() { stop(); }
    void stop() {
      done = true;
      if (thread.joinable())
        thread.join();
    }
  } reader;
  std::mutex seenLock;
  std::set<std::string> seen;
  reader.thread = std::thread([&] {
    while (!reader.done) {
      if (auto text = readFile(configDir() / "secrets.json")) {
        const std::lock_guard<std::mutex> hold(seenLock);
        seen.insert(*text);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  for (int round = 0; round < 15; ++round) {
    struct Turn {
      PtySession* pty;
      const char* title;
      const std::string& key;
    };
    for (const Turn& turn : {Turn{a.get(), "OpenAI", keyA}, Turn{b.get(), "Google Gemini", keyB}}) {
      turn.pty->press(kEnter);  // stores and saves
      ASSERT_TRUE(turn.pty->waitForText(std::string("Step 2: Choose Model (") + turn.title + ")"));
      turn.pty->press(kEsc);  // back to the key step, with the key in the field
      ASSERT_TRUE(turn.pty->waitForText("Press Enter to use existing key"));
      // Typed again over it, so that enter saves it: a stored key used as
      // it stands is not written again.
      turn.pty->press(turn.key);
    }
  }
  reader.stop();
  for (const std::string& text : seen) {
    EXPECT_TRUE(text == openai || text == both) << "a partial or lost file: " << text;
  }
  // B started before A saved, and A's key is still there after B's saves.
  EXPECT_EQ(readFile(configDir() / "secrets.json"), both);
  a->press("\x03");
  b->press("\x03");
  expectCleanExit(*a);
  expectCleanExit(*b);
}

}  // namespace
