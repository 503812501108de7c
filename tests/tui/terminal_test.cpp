// Where output may be cut: never inside an escape sequence or a character
// the terminal has been sent part of.
#include "tui/terminal.hpp"

#include <gtest/gtest.h>

#include "rows.hpp"

namespace tui {
namespace {

struct CutCase {
  std::string sent;    // what the terminal took
  std::string unsent;  // what is still queued
  std::size_t kept;    // how much of it must still go out
};

void PrintTo(const CutCase& row, std::ostream* os) {
  testing_support::printFields(os, "sent", row.sent, "unsent", row.unsent, "kept", row.kept);
}

class Cuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(Cuts, FinishWhatWasBegunAndNothingMore) {
  SequenceTracker tracker;
  tracker.feed(GetParam().sent);
  EXPECT_EQ(tracker.toBoundary(GetParam().unsent), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Cuts,
    ::testing::Values(CutCase{"plain text", "\x1b[1mmore", 0},
                      CutCase{"row\x1b[38;5;", "205mtext", 4},     // a colour cut in its parameters
                      CutCase{"\x1b", "[2Kx", 3},                  // cut right after ESC
                      CutCase{"\x1b]11;?", "\x1b\\\x1b[c", 2},     // an OSC string, ended by ST
                      CutCase{"\x1b]0;title", "\amore", 1},        // ended by BEL
                      CutCase{"\xe2\x94", "\x82\xe2\x94\x82", 1},  // the rest of a box character
                      CutCase{"\xe2", "x", 0},                     // a character cut off by another
                      CutCase{"\x1b[?25", "", 0},                  // nothing left to finish it with
                      CutCase{"\x1b(", "B rest", 1},  // an intermediate, then its final
                      CutCase{"done\x1b[0m", "\x1b[2J", 0}));

}  // namespace
}  // namespace tui
