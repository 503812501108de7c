// The terminal session of one run: raw mode, the alternate screen and the
// hidden cursor, set up as an undo stack and given back in reverse order on
// every path out. It also finds the terminal to read keys from.
#pragma once

#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tui/screen_diff.hpp"

namespace tui {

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

  // Writes all of `bytes` to the output; a failed write is dropped.
  void write(std::string_view bytes) const;

 private:
  int inputFd_ = -1;
  int outputFd_ = 1;
  termios saved_{};  // the modes before the run
  termios raw_{};    // the modes of the run
  bool suspended_ = false;
  std::vector<std::function<void()>> undo_;
};

}  // namespace tui
