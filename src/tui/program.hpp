// The run loop: takes the terminal, delivers messages one at a time to an
// application's update, draws its view at most 60 times a second over time
// (a change after a quiet moment at once), and gives the terminal back on
// every end (quit, SIGINT, SIGTERM, error).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "tui/message.hpp"

namespace tui {

// An application of the model/update/view kind, as the loop sees it.
class Application {
 public:
  virtual ~Application() = default;
  virtual Command init() = 0;
  virtual Command update(const Message& message) = 0;
  virtual std::string view() const = 0;
  // Bytes written to the terminal once, right after the first frame (a
  // query whose answer comes back as a message); none by default.
  virtual std::string terminalQuery() const { return {}; }
};

// The frame cap: at most 60 frames a second over time, but a change after
// a quiet moment is drawn at once, and so is the one right after it (the
// frame that the terminal's answer to the first one's query changes). A
// budget of two frames that fills again at 60 a second; plain arithmetic
// on the times it is given.
class FrameBudget {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::nanoseconds kInterval{1'000'000'000 / 60};
  static constexpr int kBurst = 2;

  // How long until a frame may be drawn (zero: now).
  std::chrono::nanoseconds untilNext(Clock::time_point now) const;
  // A frame drawn at `now`.
  void spend(Clock::time_point now);

 private:
  // The budget as of `at_`, in intervals; full when never spent.
  std::chrono::nanoseconds credit(Clock::time_point now) const;
  std::chrono::nanoseconds credit_ = kInterval * kBurst;
  Clock::time_point at_{};
};

// What the loop's wait for input depends on.
struct LoopWait {
  bool frameWaiting = false;              // a frame to draw, and the terminal takes output
  std::chrono::nanoseconds untilFrame{};  // until the frame cap lets it go
  bool holding = false;                   // the decoder holds input for the next read
  bool pasting = false;                   // inside a paste whose end has not come
  std::chrono::nanoseconds sinceInput{};
};

// How long input may stay quiet while something is held before what is
// held is decoded as it stands: the rest of a character or a reply comes
// within a round trip (300 ms); a paste may pause longer on a slow link
// (2 s), but one whose end never comes must not swallow every key after it.
std::chrono::nanoseconds heldInputPatience(bool pasting);

// How long the loop waits for input before it acts by itself, in
// milliseconds (-1: until input or a signal comes): until the next frame
// may go out, and until held input has been quiet for its patience; rounded
// up, so that the loop never wakes before its time.
int loopTimeout(const LoopWait& wait);

// Runs `app` in the alternate screen until it quits or SIGINT or SIGTERM
// arrives; rows are measured with the given width mode. Returns an error
// text when the terminal could not be had or read; the terminal is
// restored before this returns, in every case.
std::optional<std::string> run(Application& app, bool eastAsianWidths);

}  // namespace tui
