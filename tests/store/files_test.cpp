#include "store/files.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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

TEST_F(Umask, SymlinkIsFollowedAndItsTargetReplaced) {
  const std::string target = dir_.str() + "/real.json";
  const std::string link = dir_.str() + "/link.json";
  ASSERT_TRUE(replaceFile(target, "old", 0600));
  ASSERT_EQ(symlink("real.json", link.c_str()), 0);
  ASSERT_TRUE(replaceFile(link, "new", 0600));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(readWholeFile(target), "new");
}

TEST_F(Umask, FailuresAreReportedAsFalseOnly) {
  EXPECT_FALSE(replaceFile(dir_.str() + "/missing/dir/f", "x", 0644));
  std::filesystem::create_directory(dir_.path() / "d");
  EXPECT_FALSE(replaceFile(dir_.str() + "/d", "x", 0644));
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

}  // namespace
}  // namespace store
