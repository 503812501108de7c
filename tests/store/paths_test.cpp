#include "store/paths.hpp"

#include <gtest/gtest.h>

#include "rows.hpp"

namespace store {
namespace {

struct DirCase {
  std::string home;
  std::string expected;
};

void PrintTo(const DirCase& row, std::ostream* os) {
  testing_support::printFields(os, "home", row.home, "expected", row.expected);
}

class ConfigDir : public ::testing::TestWithParam<DirCase> {};

TEST_P(ConfigDir, JoinsAndCleans) {
  EXPECT_EQ(configDirFromHome(GetParam().home), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigDir,
    ::testing::Values(DirCase{"/root", "/root/.tarnwick"}, DirCase{"/root/", "/root/.tarnwick"},
                      DirCase{"//home//me/./x/..", "/home/me/.tarnwick"}, DirCase{"", ".tarnwick"},
                      DirCase{"/", "/.tarnwick"}, DirCase{"rel/dir", "rel/dir/.tarnwick"},
                      DirCase{"../up", "../up/.tarnwick"}, DirCase{"/..", "/.tarnwick"}));

TEST(Paths, FilesInTheDirectory) {
  EXPECT_EQ(statePath("/root/.tarnwick"), "/root/.tarnwick/state.json");
  EXPECT_EQ(secretsPath(".tarnwick"), ".tarnwick/secrets.json");
  EXPECT_EQ(cleanPath("a/b/../../.."), "..");
  EXPECT_EQ(cleanPath("./"), ".");
}

}  // namespace
}  // namespace store
