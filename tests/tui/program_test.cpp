// The run loop's wait: it wakes for the next frame and for input held too
// long, never before its time, and otherwise sleeps until input comes.
#include "tui/program.hpp"

#include <gtest/gtest.h>

namespace tui {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(LoopTimeout, WakesForTheFrameAndForHeldInput) {
  const struct {
    const char* name;
    LoopWait wait;
    int timeout;
  } cases[] = {
      {"nothing to draw, nothing held: until input comes", {}, -1},
      {"a frame waits, 5 ms after the last", {true, milliseconds(5)}, 12},
      {"a frame waits, drawn long ago", {true, milliseconds(500)}, 0},
      {"a lone ESC held, 100 ms quiet", {false, {}, true, false, milliseconds(100)}, 200},
      {"a paste without its end, 100 ms quiet", {false, {}, true, true, milliseconds(100)}, 1900},
      {"held input past its patience", {false, {}, true, false, milliseconds(301)}, 0},
      {"held input a fraction of a millisecond from its patience",
       {false, {}, true, false, microseconds(299'600)},
       1},
      {"a frame and held input: the sooner",
       {true, milliseconds(1), true, false, milliseconds(295)},
       5},
      {"a frame and a paste: the frame", {true, milliseconds(1), true, true, milliseconds(0)}, 16},
      // Input held while the terminal takes no output: the held input
      // alone wakes the loop.
      {"held input, no frame to send",
       {false, milliseconds(500), true, false, milliseconds(0)},
       300},
  };
  for (const auto& c : cases)
    EXPECT_EQ(loopTimeout(c.wait), c.timeout) << c.name;
  EXPECT_EQ(heldInputPatience(false), milliseconds(300));
  EXPECT_EQ(heldInputPatience(true), milliseconds(2000));
}

}  // namespace
}  // namespace tui
