#include "tui/program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "tui/key_decoder.hpp"
#include "tui/screen_diff.hpp"
#include "tui/terminal.hpp"

namespace tui {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kAnswerPatience = std::chrono::milliseconds(2000);

int gSignalPipeWrite = -1;

void onSignal(int signo) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signo);
  if (gSignalPipeWrite >= 0) {
    [[maybe_unused]] ssize_t n = ::write(gSignalPipeWrite, &byte, 1);
  }
  errno = saved;
}

// SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP and SIGCONT turned into bytes
// on a pipe that the loop polls beside the terminal, so that no work happens
// inside a handler.
class SignalPipe {
 public:
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;
  SignalPipe() = default;

  std::optional<std::string> install() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
      return std::string("setting up the terminal reader: ") + std::strerror(errno);
    }
    gSignalPipeWrite = fds_[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
      sigaction(kSignals[i], &action, &saved_[i]);
    installed_ = true;
    return std::nullopt;
  }

  ~SignalPipe() {
    if (installed_) {
      for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &saved_[i], nullptr);
    }
    gSignalPipeWrite = -1;
    for (int fd : fds_) {
      if (fd >= 0)
        ::close(fd);
    }
  }

  int readFd() const { return fds_[0]; }

 private:
  static constexpr std::array<int, 6> kSignals = {SIGINT,   SIGTERM, SIGHUP,
                                                  SIGWINCH, SIGTSTP, SIGCONT};
  int fds_[2] = {-1, -1};
  std::array<struct sigaction, kSignals.size()> saved_{};
  bool installed_ = false;
};

class Loop {
 public:
  Loop(Application& app, TerminalSession& terminal, const SignalPipe& signals, bool eastAsian)
      : app_(app), terminal_(terminal), signalFd_(signals.readFd()), renderer_(eastAsian) {}

  std::optional<std::string> run() {
    if (auto error = terminal_.readSize(size_))
      return error;
    apply(app_.init());
    // The size is known before the first frame, so that frame is already
    // fitted to the window: no throwaway frame at full height first.
    deliver(WindowSize{size_.columns, size_.rows});
    draw();
    // Questions for the terminal go out after the first frame, so that they
    // never delay it; the answers arrive as input, whenever they do.
    if (const std::string query = app_.terminalQuery(); !query.empty()) {
      terminal_.write(query);
      awaitingReply_ = true;
      askedAt_ = Clock::now();
    }

    while (!quit_) {
      // The terminal's output is polled while it has not taken a frame:
      // no new frame is drawn until it has, and a quit signal is heard
      // whatever the terminal does.
      pollfd fds[3] = {{signalFd_, POLLIN, 0},
                       {terminal_.inputFd(), POLLIN, 0},
                       {terminal_.outputFd(), POLLOUT, 0}};
      const int count = terminal_.outputPending() ? 3 : 2;
      if (::poll(fds, count, pollTimeout()) < 0) {
        if (errno == EINTR)
          continue;
        return std::string("waiting for input: ") + std::strerror(errno);
      }
      if (fds[0].revents & POLLIN) {
        if (auto error = handleSignals())
          return error;
      }
      if (!quit_ && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buffer[4096];
        const ssize_t n = ::read(terminal_.inputFd(), buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno == EIO)) {
          // The end of input, or the terminal hung up (closed under a
          // program that is not its session leader): nobody can type any
          // more, so the run ends.
          quit_ = true;
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
          return std::string("reading the terminal: ") + std::strerror(errno);
        } else if (n > 0) {
          lastInput_ = Clock::now();
          // An answer comes within a round trip: past the patience, a lone
          // ESC is the Escape key at once again, even from a terminal that
          // never answers.
          decoder_.expectReply(awaitingReply_ && lastInput_ - askedAt_ < kAnswerPatience);
          deliverAll(decoder_.feed(std::string_view(buffer, n)));
        }
      }
      if (!quit_ && decoder_.holding() &&
          Clock::now() - lastInput_ >= heldInputPatience(decoder_.pasting())) {
        deliverAll(decoder_.flush());
        // A paste closed by the quiet time waits a while more for its rest:
        // the quiet is counted afresh from here.
        if (decoder_.holding())
          lastInput_ = Clock::now();
      }
      if (count == 3 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)))
        terminal_.flush();
      // A terminal that hung up ends the run like the end of its input; any
      // other failed write (a closed pipe) is the run's error.
      if (terminal_.hungUp())
        quit_ = true;
      else if (terminal_.outputError() && !quit_)
        return terminal_.outputError();
      if (dirty_ && !terminal_.outputPending() &&
          frames_.untilNext(Clock::now()) == Clock::duration::zero())
        draw();
    }
    draw();  // the final view
    dropReply();
    return std::nullopt;
  }

 private:
  void noteReply(const InputEvent& event) {
    if (const auto* unknown = std::get_if<UnknownInput>(&event);
        unknown != nullptr && isDeviceAttributes(*unknown)) {
      awaitingReply_ = false;
    }
  }

  // A terminal answers its query even after the run has ended: an answer
  // already in the input must not land in the input of the shell that comes
  // next, so input is read (and dropped) up to the fence's answer. The end
  // never waits for an answer still to come: a terminal that answers nothing
  // would hold every quit.
  void dropReply() {
    // Output that the terminal has not taken may hold the query itself.
    if (terminal_.outputPending())
      return;
    while (awaitingReply_ && !terminal_.hungUp()) {
      pollfd fd{terminal_.inputFd(), POLLIN, 0};
      if (::poll(&fd, 1, 0) <= 0)
        return;
      char buffer[4096];
      const ssize_t n = ::read(terminal_.inputFd(), buffer, sizeof buffer);
      if (n <= 0)
        return;
      for (const InputEvent& event : decoder_.feed(std::string_view(buffer, n)))
        noteReply(event);
    }
  }

  void deliverAll(std::vector<InputEvent> events) {
    for (InputEvent& event : events) {
      if (quit_)
        break;
      noteReply(event);
      std::visit([this](auto&& e) { deliver(std::move(e)); }, std::move(event));
    }
  }

  void deliver(const Message& message) {
    apply(app_.update(message));
    dirty_ = true;
  }

  void apply(Command command) {
    if (command == Command::Quit)
      quit_ = true;
    if (command == Command::ClearScreen)
      repaint_ = true;
  }

  std::optional<std::string> handleSignals() {
    unsigned char signo;
    while (::read(signalFd_, &signo, 1) == 1) {
      // SIGHUP: the terminal went away; end as on SIGTERM.
      if (signo == SIGINT || signo == SIGTERM || signo == SIGHUP) {
        quit_ = true;
      } else if (signo == SIGWINCH) {
        if (auto error = terminal_.readSize(size_))
          return error;
        repaint_ = true;
        deliver(WindowSize{size_.columns, size_.rows});
      } else if (signo == SIGTSTP) {
        // Job control (kill -TSTP): the terminal goes back to the shell in
        // the state it had, then the process stops; it continues here.
        terminal_.suspend();
        raise(SIGSTOP);
        resumeAfterStop();
      } else if (signo == SIGCONT) {
        // Stopped by other means, or continued after the stop above: the
        // screen may hold anything now.
        resumeAfterStop();
      }
    }
    return std::nullopt;
  }

  // Takes the terminal again and redraws every row, at the size it has now.
  void resumeAfterStop() {
    terminal_.resume();
    repaint_ = true;
    dirty_ = true;
    TerminalSize size;
    if (!terminal_.readSize(size) && size != size_) {
      size_ = size;
      deliver(WindowSize{size_.columns, size_.rows});
    }
  }

  int pollTimeout() const {
    const auto now = Clock::now();
    return loopTimeout({dirty_ && !terminal_.outputPending(), frames_.untilNext(now),
                        decoder_.holding(), decoder_.pasting(), now - lastInput_});
  }

  void draw() {
    terminal_.write(renderer_.render(app_.view(), size_, repaint_));
    repaint_ = false;
    dirty_ = false;
    frames_.spend(Clock::now());
  }

  Application& app_;
  TerminalSession& terminal_;
  const int signalFd_;
  FrameRenderer renderer_;
  InputDecoder decoder_;
  TerminalSize size_;
  FrameBudget frames_;
  Clock::time_point lastInput_{};
  bool dirty_ = false;
  bool repaint_ = false;
  bool quit_ = false;
  bool awaitingReply_ = false;  // the terminal was asked and has not answered
  Clock::time_point askedAt_{};
};

}  // namespace

std::chrono::nanoseconds FrameBudget::credit(Clock::time_point now) const {
  if (at_ == Clock::time_point{})
    return kInterval * kBurst;
  return std::min<std::chrono::nanoseconds>(credit_ + (now - at_), kInterval * kBurst);
}

std::chrono::nanoseconds FrameBudget::untilNext(Clock::time_point now) const {
  const std::chrono::nanoseconds have = credit(now);
  return have >= kInterval ? std::chrono::nanoseconds::zero() : kInterval - have;
}

void FrameBudget::spend(Clock::time_point now) {
  // Drawn when allowed, or forced (the final frame): never below empty.
  credit_ = std::max<std::chrono::nanoseconds>(credit(now) - kInterval, {});
  at_ = now;
}

std::chrono::nanoseconds heldInputPatience(bool pasting) {
  return pasting ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(300);
}

int loopTimeout(const LoopWait& w) {
  std::optional<std::chrono::nanoseconds> wait;
  if (w.frameWaiting)
    wait = w.untilFrame;
  if (w.holding) {
    const std::chrono::nanoseconds quiet = heldInputPatience(w.pasting) - w.sinceInput;
    wait = wait ? std::min(*wait, quiet) : quiet;
  }
  if (!wait)
    return -1;
  if (*wait <= std::chrono::nanoseconds::zero())
    return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*wait).count());
}

std::optional<std::string> run(Application& app, bool eastAsianWidths) {
  // The signals that end the run are caught before the terminal is taken:
  // one arriving at any moment after is handled by the loop, with the
  // terminal given back.
  SignalPipe signals;
  if (auto error = signals.install())
    return error;
  TerminalSession terminal;
  if (auto error = terminal.start())
    return error;
  auto error = Loop(app, terminal, signals, eastAsianWidths).run();
  terminal.restore();
  return error;
}

}  // namespace tui
