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
#include <vector>

#include "tui/screen_diff.hpp"

namespace tui {

// A function the emergency path calls after it restored the terminal, as a
// fatal signal ends the program: it may do only what is async-signal-safe
// (removing a half-written file with unlink, say).
void setEmergencyCleanup(void (*cleanup)());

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
  std::optional<std::string> outputError_;
  bool hungUp_ = false;
  termios saved_{};  // the modes before the run
  termios raw_{};    // the modes of the run
  bool suspended_ = false;
  std::vector<std::function<void()>> undo_;
};

}  // namespace tui
