#include "store/work_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <iterator>
#include <map>

#include "rows.hpp"

namespace store {
namespace {

constexpr uid_t kUser = 1000;
constexpr uid_t kOther = 1001;

// A small tree of folders: who owns each and its mode.
const std::map<std::string, FolderStat> kTree = {
    {"/", {0, 0755}},
    {"/home", {0, 0755}},
    {"/home/u", {kUser, 0750}},
    {"/home/u/app", {kUser, 0755}},
    {"/home/u/team", {kUser, 0775}},
    {"/home/u/theirs", {kOther, 0755}},
    {"/tmp", {0, 01777}},
    {"/tmp/mine", {kUser, 0700}},
    {"/srv", {0, 0755}},
    {"/srv/open", {0, 0777}},
    {"/srv/open/app", {kUser, 0755}},
    {"/srv/alien", {kOther, 0755}},
    {"/srv/alien/app", {kUser, 0755}},
    {"/srv/app", {kUser, 0755}},
};

// Each folder its own inode (its place in the tree), but the home mounted
// a second time at /mnt/home-again, which is the home's.
std::optional<FolderStat> look(const std::string& path) {
  const std::string at = path == "/mnt/home-again" ? "/home/u" : path;
  const auto it = kTree.find(at);
  if (it == kTree.end())
    return std::nullopt;
  FolderStat st = it->second;
  st.inode = static_cast<ino_t>(std::distance(kTree.begin(), it) + 1);
  return st;
}

struct TrustCase {
  std::string folder;
  FolderTrust expected;
};

void PrintTo(const TrustCase& row, std::ostream* os) {
  testing_support::printFields(os, "folder", row.folder, "expected",
                               static_cast<int>(row.expected));
}

class Trust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(Trust, ReachesNoFurtherThanWhatTheUserAloneControls) {
  EXPECT_EQ(folderTrust(GetParam().folder, "/home/u", kUser, look), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Trust,
    ::testing::Values(TrustCase{"/home/u/app", FolderTrust::Trusted},
                      TrustCase{"/srv/app", FolderTrust::Trusted},   // beside the home, the user's
                      TrustCase{"/tmp/mine", FolderTrust::Trusted},  // in a sticky folder
                      TrustCase{"/home/u", FolderTrust::HoldsHome},  // the home itself
                      TrustCase{"/home", FolderTrust::HoldsHome},    // a folder holding it
                      TrustCase{"/", FolderTrust::HoldsHome},        // everything
                      TrustCase{"/mnt/home-again",
                                FolderTrust::HoldsHome},                 // the home, bound again
                      TrustCase{"/tmp", FolderTrust::Shared},            // everybody's
                      TrustCase{"/home/u/team", FolderTrust::Shared},    // group-writable
                      TrustCase{"/home/u/theirs", FolderTrust::Shared},  // another user's
                      TrustCase{"/srv/open/app", FolderTrust::Shared},   // others may replace it
                      TrustCase{"/srv/alien/app", FolderTrust::Shared},  // inside another user's
                      TrustCase{"/home/u/gone", FolderTrust::Unknown},   // cannot be looked at
                      TrustCase{"relative/app", FolderTrust::Unknown}));

// Root's home holds nothing else: its other folders qualify, root-owned
// folders above them included.
TEST(Trust, RootsOwnFoldersBesideItsHome) {
  const FolderLookup rootTree = [](const std::string& path) -> std::optional<FolderStat> {
    if (path == "/" || path == "/root" || path == "/root/work" || path == "/work")
      return FolderStat{0, 0755, 1, static_cast<ino_t>(std::hash<std::string>{}(path))};
    return std::nullopt;
  };
  EXPECT_EQ(folderTrust("/root/work", "/root", 0, rootTree), FolderTrust::Trusted);
  EXPECT_EQ(folderTrust("/work", "/root", 0, rootTree), FolderTrust::Trusted);
  EXPECT_EQ(folderTrust("/root", "/root", 0, rootTree), FolderTrust::HoldsHome);
}

TEST(ShownFolder, TheHomeIsATilde) {
  EXPECT_EQ(shownFolder("/home/u", "/home/u"), "~");
  EXPECT_EQ(shownFolder("/home/u/app", "/home/u"), "~/app");
  EXPECT_EQ(shownFolder("/home/uv/app", "/home/u"), "/home/uv/app");
  EXPECT_EQ(shownFolder("/srv/app", "/"), "/srv/app");
  EXPECT_EQ(shownFolder("/srv/app", ""), "/srv/app");
}

}  // namespace
}  // namespace store
