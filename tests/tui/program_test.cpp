// The run loop's wait: it wakes for the next frame and for input held too
// long, never before its time, and otherwise sleeps until input comes; and
// the frame cap it waits for.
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
      {"a frame waits, the cap lets it go in 12 ms", {true, milliseconds(12)}, 12},
      {"a frame waits, the cap lets it go now", {true, milliseconds(0)}, 0},
      {"the cap's wait is not looked at without a frame", {false, milliseconds(12)}, -1},
      {"a lone ESC held, 100 ms quiet", {false, {}, true, false, milliseconds(100)}, 200},
      {"a paste without its end, 100 ms quiet", {false, {}, true, true, milliseconds(100)}, 1900},
      {"held input past its patience", {false, {}, true, false, milliseconds(301)}, 0},
      {"held input a fraction of a millisecond from its patience",
       {false, {}, true, false, microseconds(299'600)},
       1},
      {"a frame and held input: the sooner",
       {true, milliseconds(15), true, false, milliseconds(295)},
       5},
      {"a frame and a paste: the frame", {true, milliseconds(16), true, true, milliseconds(0)}, 16},
  };
  for (const auto& c : cases)
    EXPECT_EQ(loopTimeout(c.wait), c.timeout) << c.name;
  EXPECT_EQ(heldInputPatience(false), milliseconds(300));
  EXPECT_EQ(heldInputPatience(true), milliseconds(2000));
}

// The cap limits bursts, not the first change: after a quiet moment a frame
// and the one right after it go at once; then one each sixtieth of a
// second, however fast the changes come.
TEST(FrameBudget, TheFirstChangesGoAtOnceAndBurstsAreCapped) {
  using Clock = FrameBudget::Clock;
  const Clock::time_point start = Clock::now();
  const auto at = [&](std::chrono::nanoseconds offset) { return start + offset; };
  const std::chrono::nanoseconds interval = FrameBudget::kInterval;
  FrameBudget frames;
  EXPECT_EQ(frames.untilNext(at({})), interval * 0);               // never drawn
  frames.spend(at({}));                                            // the first frame
  EXPECT_EQ(frames.untilNext(at(milliseconds(2))), interval * 0);  // the answer's frame
  frames.spend(at(milliseconds(2)));
  // A burst: the budget is spent and fills again at the cap's pace, so the
  // third frame goes a sixtieth of a second after the first.
  EXPECT_EQ(frames.untilNext(at(milliseconds(2))), interval - milliseconds(2));
  EXPECT_EQ(frames.untilNext(at(milliseconds(12))), interval - milliseconds(12));
  EXPECT_EQ(frames.untilNext(at(interval)), interval * 0);
  frames.spend(at(interval));
  EXPECT_EQ(frames.untilNext(at(interval)), interval);
  EXPECT_EQ(frames.untilNext(at(interval * 2)), interval * 0);
  // Quiet for a second: two frames at once again, and no more.
  const auto later = milliseconds(1000);
  EXPECT_EQ(frames.untilNext(at(later)), interval * 0);
  frames.spend(at(later));
  EXPECT_EQ(frames.untilNext(at(later)), interval * 0);
  frames.spend(at(later));
  EXPECT_EQ(frames.untilNext(at(later)), interval);
  // A frame forced while the budget is spent (the last one, at a quit)
  // leaves it empty, not owing.
  frames.spend(at(later));
  EXPECT_EQ(frames.untilNext(at(later)), interval);
}

}  // namespace
}  // namespace tui
