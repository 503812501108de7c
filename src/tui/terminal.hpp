// The terminal session of one run: raw mode, the alternate screen and the
// hidden cursor, set up as an undo stack and given back in reverse order on
// every path out. It also finds the terminal to read keys from, and writes
// to the terminal without ever blocking: a terminal that is not read can
// hold the program up for a bounded time at most. A fatal signal restores
// the terminal through an emergency path before the program dies.
#pragma once

#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/screen_diff.hpp"

namespace tui {

// A function the emergency path calls after it restored the terminal, as a
// fatal signal ends the program: it may do only what is async-signal-safe
// (removing a half-written file with unlink, say).
void setEmergencyCleanup(void (*cleanup)());

// Where a stream of output stands: between sequences and characters, or
// inside an escape sequence (CSI, OSC and the other strings) or a UTF-8
// character. Output that is never sent may be dropped only at a boundary:
// the terminal must never be left inside a sequence, or what follows (the
// give-back) would be read as part of it. Pure: bytes in, a count out.
class SequenceTracker {
 public:
  void feed(std::string_view bytes);
  // How many leading bytes of `next` finish what the bytes fed began; 0 at
  // a boundary (and all of `next` when it does not finish it).
  std::size_t toBoundary(std::string_view next) const;

 private:
  enum class State { Ground, Escape, Csi, String, StringEscape };
  static void step(State& state, int& utf8Left, unsigned char byte);
  State state_ = State::Ground;
  int utf8Left_ = 0;  // continuation bytes a character still needs
};

class TerminalSession {
 public:
  TerminalSession() = default;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession() { restore(); }

  // Takes the terminal: keys from standard input when it is a terminal,
  // else from the controlling terminal; raw mode; alternate screen, cleared;
  // cursor hidden. On failure everything done so far is undone and the
  // error names the step and the system's reason.
  std::optional<std::string> start();

  // Gives the terminal back: cursor shown, alternate screen left, previous
  // modes restored, the opened terminal closed. Safe to call twice.
  void restore();

  // For job control: give the terminal back as restore() does, but keep
  // what is needed to take it again with resume().
  void suspend();
  void resume();

  int inputFd() const { return inputFd_; }
  int outputFd() const { return outputFd_; }

  // The size of the terminal, or an error naming the reason.
  std::optional<std::string> readSize(TerminalSize& size) const;

  // Queues `bytes` and writes what the terminal takes now, without
  // waiting; the rest goes out with flush() or flushFor().
  void write(std::string_view bytes);
  // Writes what the terminal takes now.
  void flush();
  // Waits up to `limit` for the terminal to take everything queued; what
  // it has not taken by then is dropped.
  void flushFor(std::chrono::milliseconds limit);
  // Drops queued output that the terminal has not taken, but for the bytes
  // that finish a sequence it has been sent part of.
  void dropUnsent();
  // Output queued that the terminal has not taken yet.
  bool outputPending() const { return !pending_.empty(); }
  // Why writing failed (the terminal or pipe is gone), once it has.
  const std::optional<std::string>& outputError() const { return outputError_; }
  // Writing failed because the terminal hung up (its other end closed).
  bool hungUp() const { return hungUp_; }

 private:
  int inputFd_ = -1;
  int outputFd_ = 1;
  std::string pending_;
  SequenceTracker sent_;  // where the bytes the terminal took stand
  std::optional<std::string> outputError_;
  bool hungUp_ = false;
  termios saved_{};  // the modes before the run
  termios raw_{};    // the modes of the run
  bool suspended_ = false;
  std::vector<std::function<void()>> undo_;
};

}  // namespace tui
