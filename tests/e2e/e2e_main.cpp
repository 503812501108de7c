// The end-to-end tests' main: a run in which some tests skipped themselves
// (no root, no tmux) and none failed ends with the status ctest reports
// as a skip, so that such a machine never passes this layer as a whole.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  const int skipped = ::testing::UnitTest::GetInstance()->skipped_test_count();
  if (failed == 0 && skipped > 0) {
    std::printf("e2e: %d tests skipped themselves\n", skipped);
    return 77;
  }
  return failed;
}
