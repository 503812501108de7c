#include "store/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <utility>
#include <vector>

#include "store/store.hpp"
#include "temp_dir.hpp"

namespace store {
namespace {

using testing_support::TempDir;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class Umask : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = umask(022); }
  void TearDown() override { umask(saved_); }
  mode_t saved_ = 0;
  TempDir dir_;
};

TEST_F(Umask, NewFilesGetTheRequestedModeLessTheUmask) {
  const std::string path = dir_.str() + "/f";
  ASSERT_TRUE(replaceFile(path, "x", 0644));
  EXPECT_EQ(modeOf(path), 0644u);
  umask(077);
  const std::string other = dir_.str() + "/g";
  ASSERT_TRUE(replaceFile(other, "x", 0644));
  EXPECT_EQ(modeOf(other), 0600u);
}

TEST_F(Umask, ExistingFileKeepsItsModeAndGetsTheNewContents) {
  const std::string path = dir_.str() + "/secrets.json";
  ASSERT_TRUE(replaceFile(path, "old", 0600));
  chmod(path.c_str(), 0644);
  ASSERT_TRUE(replaceFile(path, "new", 0600));
  EXPECT_EQ(modeOf(path), 0644u);
  EXPECT_EQ(readWholeFile(path), "new");
  // No temporary file is left behind.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// A link in a file's place is never followed: the file it points at (which
// may be any of the user's files) is neither read nor written.
TEST_F(Umask, ASymlinkIsNeverFollowed) {
  const std::string target = dir_.str() + "/real.json";
  const std::string link = dir_.str() + "/link.json";
  ASSERT_TRUE(replaceFile(target, "old", 0600));
  ASSERT_EQ(symlink("real.json", link.c_str()), 0);
  const Written written = replaceFile(link, "new", 0600);
  EXPECT_FALSE(written);
  EXPECT_EQ(written.reason, "link.json is a symbolic link");
  EXPECT_EQ(readWholeFile(target), "old");
  EXPECT_EQ(readOwnFile(link), std::nullopt);
  EXPECT_EQ(readOwnFile(target), "old");
}

// Each failure says why, and leaves no temporary file behind.
TEST_F(Umask, FailuresSayWhy) {
  std::filesystem::create_directory(dir_.path() / "d");
  ASSERT_EQ(mkfifo((dir_.str() + "/fifo").c_str(), 0600), 0);
  for (const auto& [path, reason] : std::vector<std::pair<std::string, std::string>>{
           {dir_.str() + "/missing/dir/f",
            "cannot create a file beside f: No such file or directory"},
           {dir_.str() + "/d", "d is not a regular file"},
           {dir_.str() + "/fifo", "fifo is not a regular file"}}) {
    const Written written = replaceFile(path, "x", 0644);
    EXPECT_FALSE(written) << path;
    EXPECT_EQ(written.reason, reason);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            2);  // d and fifo: no temporary file
}

// A replacement killed in the middle leaves its temporary file; the next
// one removes it once its writer is gone, and leaves a living writer's.
TEST_F(Umask, AbandonedTemporaryFilesGo) {
  pid_t gone = fork();
  if (gone == 0)
    _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string abandoned = dir_.str() + "/.x.json.tmp" + std::to_string(gone) + ".1";
  const std::string living = dir_.str() + "/.x.json.tmp" + std::to_string(getpid()) + ".2";
  for (const std::string& f : {abandoned, living})
    ASSERT_TRUE(replaceFile(f, "half", 0600));
  ASSERT_TRUE(replaceFile(dir_.str() + "/x.json", "whole", 0600));
  EXPECT_FALSE(std::filesystem::exists(abandoned));
  EXPECT_TRUE(std::filesystem::exists(living));
}

// Another user's file, or one others may write, is never read or written
// into; an existing file of one's own loses write permission for others.
TEST_F(Umask, OtherUsersFilesAreLeftAlone) {
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a file to another user needs root";
  const std::string path = dir_.str() + "/secrets.json";
  ASSERT_TRUE(replaceFile(path, "theirs", 0600));
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);  // nobody
  const Written written = replaceFile(path, "mine", 0600);
  EXPECT_EQ(written.reason, "secrets.json belongs to another user");
  EXPECT_EQ(readOwnFile(path), std::nullopt);
  EXPECT_EQ(readWholeFile(path), "theirs");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);

  const std::string open = dir_.str() + "/state.json";
  ASSERT_TRUE(replaceFile(open, "x", 0666, {}, 0666));
  EXPECT_EQ(foreignProblem(open, false), "state.json is writable by other users");
  EXPECT_EQ(readOwnFile(open), std::nullopt);
  ASSERT_TRUE(replaceFile(open, "y", 0644));
  EXPECT_EQ(modeOf(open), 0644u);  // kept, less write permission for others
}

// A file of the store far beyond any real size is not read at all.
TEST_F(Umask, OwnFilesBeyondTheLimitAreNotRead) {
  const std::string path = dir_.str() + "/state.json";
  ASSERT_TRUE(replaceFile(path, std::string(kMaxOwnFileBytes, 'x'), 0600));
  EXPECT_EQ(readOwnFile(path).value_or("").size(), kMaxOwnFileBytes);
  ASSERT_TRUE(replaceFile(path, std::string(kMaxOwnFileBytes + 1, 'x'), 0600));
  errno = 0;
  EXPECT_EQ(readOwnFile(path), std::nullopt);
  EXPECT_EQ(errno, EFBIG);
}

TEST_F(Umask, ReadOnlyRegularFiles) {
  EXPECT_FALSE(readWholeFile(dir_.str() + "/missing"));
  EXPECT_FALSE(readWholeFile(dir_.str()));
  const std::string fifo = dir_.str() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(readWholeFile(fifo));  // and does not block
}

TEST_F(Umask, MakeDirectoriesCreatesParentsWith0755) {
  const std::string deep = dir_.str() + "/a/b/c";
  ASSERT_TRUE(makeDirectories(deep, 0755));
  EXPECT_EQ(modeOf(dir_.str() + "/a"), 0755u);
  EXPECT_EQ(modeOf(deep), 0755u);
  EXPECT_TRUE(makeDirectories(deep, 0755));  // existing is fine
  ASSERT_TRUE(replaceFile(dir_.str() + "/file", "x", 0644));
  EXPECT_FALSE(makeDirectories(dir_.str() + "/file/sub", 0755));
}

// A writer killed at any step of a replacement leaves the old or the new
// file, nothing else. The writer stops itself at the step under test, so
// the kill lands exactly there.
TEST(Atomicity, KilledWriterLeavesAWholeFile) {
  TempDir dir;
  const std::string path = dir.str() + "/secrets.json";
  const std::string a(200000, 'a'), b(200000, 'b');
  for (ReplaceStep step : {ReplaceStep::TempCreated, ReplaceStep::TempWritten,
                           ReplaceStep::TempSynced, ReplaceStep::Renamed}) {
    ASSERT_TRUE(replaceFile(path, a, 0600));
    const pid_t child = fork();
    if (child == 0) {
      replaceFile(path, b, 0600, [step](ReplaceStep reached) {
        if (reached == step)
          raise(SIGSTOP);
      });
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << static_cast<int>(step);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const auto contents = readWholeFile(path);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(*contents, step == ReplaceStep::Renamed ? b : a) << static_cast<int>(step);
  }
}

// A lock that another process keeps fails every write under it once the
// patience runs out (instead of freezing the screen), and the files stay as
// they were; the writes go through once it is let go. The writers wait
// side by side, so the test waits for the patience once.
TEST(Locks, AHeldLockFailsEveryWriteUnderItAndLeavesTheFiles) {
  TempDir home;
  const std::string dir = openConfigDir(home.str());
  const SessionState launch{true, "openrouter", "m", "claude", "2026-12-18T07:00:00Z", 42};
  ASSERT_TRUE(saveState(dir, launch));
  ASSERT_TRUE(storeKey(dir, "openai", "sk-kept", 0));
  const auto filesNow = [&] {
    std::vector<std::optional<std::string>> texts;
    for (const char* name : {"state.json", "launches.json", "secrets.json", "preferences.json"})
      texts.push_back(readWholeFile(dir + "/" + name));
    return texts;
  };
  const auto before = filesNow();
  const auto never = [](const SessionState&) { return false; };
  const std::vector<std::pair<std::string, std::function<Written()>>> writers = {
      {"state.lock", [&] { return saveState(dir, {}); }},
      {"state.lock", [&] { return recordLaunch(dir, launch, never); }},
      {"state.lock", [&] { return forgetLaunch(dir, launch, {}); }},
      {"state.lock", [&] { return forgetLaunches(dir, {launch}); }},
      {"state.lock", [&] { return saveDurablePreference(dir, true); }},
      {"secrets.lock", [&] { return storeKey(dir, "gemini", "AIzaNew", 0); }},
      {"secrets.lock", [&] { return forgetKey(dir, "openai", 0).written; }},
  };
  std::vector<int> held;
  for (const char* lock : {"state.lock", "secrets.lock"}) {
    held.push_back(::open((dir + "/" + lock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_GE(held.back(), 0);
    ASSERT_EQ(flock(held.back(), LOCK_EX), 0);  // another open file: as another process
  }
  std::vector<std::future<Written>> waits;
  for (const auto& writer : writers)
    waits.push_back(std::async(std::launch::async, writer.second));
  for (std::size_t i = 0; i < writers.size(); ++i) {
    const Written written = waits[i].get();
    EXPECT_FALSE(written) << i;
    EXPECT_EQ(written.reason, writers[i].first + " is held by another process") << i;
  }
  EXPECT_EQ(filesNow(), before);
  for (const int fd : held)
    ::close(fd);
  for (std::size_t i = 0; i < writers.size(); ++i)
    EXPECT_TRUE(writers[i].second()) << i;
  EXPECT_NE(filesNow(), before);
}

}  // namespace
}  // namespace store
