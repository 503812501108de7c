#include "tui/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <iterator>

namespace tui {

namespace {

constexpr std::string_view kEnterAltScreen =
    "\x1b[?1049h";  // DECSET 1049: alternate screen, cursor saved
constexpr std::string_view kLeaveAltScreen = "\x1b[?1049l";  // DECRST 1049: back to the main screen
constexpr std::string_view kHideCursor = "\x1b[?25l";        // DECRST 25: cursor invisible
constexpr std::string_view kShowCursor = "\x1b[?25h";        // DECSET 25: cursor visible
constexpr std::string_view kClearHome =
    "\x1b[2J\x1b[H";                                   // erase the screen, cursor to the top left
constexpr std::string_view kPasteOn = "\x1b[?2004h";   // DECSET 2004: bracketed paste
constexpr std::string_view kPasteOff = "\x1b[?2004l";  // DECRST 2004
// The kitty keyboard protocol keeps a stack of modes: push one with no
// flags, so a terminal left in the protocol sends plain keys to us, and
// pop it on the way out to give the terminal back its own setting.
constexpr std::string_view kKittyKeysOff = "\x1b[>0u";  // push flags 0
constexpr std::string_view kKittyKeysBack = "\x1b[<u";  // pop one entry

// How long giving the terminal back may wait for a terminal that does not
// take output: a terminal slow for a moment (a congested link) still gets
// it, and a quit ends the run within a few seconds whatever it does.
constexpr std::chrono::milliseconds kGiveBackLimit{3000};

// Taking the terminal, and giving it back, each in one write.
std::string takeSequence() {
  return std::string(kEnterAltScreen) + std::string(kClearHome) + std::string(kHideCursor) +
         std::string(kPasteOn) + std::string(kKittyKeysOff);
}
// Keyboard mode popped, paste off, cursor shown, main screen back. One
// array, so that the fatal-signal path, which may only call write, sends
// exactly the bytes of an ordinary end.
constexpr char kGiveBack[] = "\x1b[<u\x1b[?2004l\x1b[?25h\x1b[?1049l";

// Whether `whole` is exactly `parts`, one after the other.
constexpr bool isSequenceOf(std::string_view whole, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) {
    if (whole.substr(0, part.size()) != part)
      return false;
    whole.remove_prefix(part.size());
  }
  return whole.empty();
}
static_assert(isSequenceOf(kGiveBack, {kKittyKeysBack, kPasteOff, kShowCursor, kLeaveAltScreen}));

std::string giveBackSequence() {
  return kGiveBack;
}

std::string failure(std::string_view step) {
  return std::string(step) + ": " + std::strerror(errno);
}

// Raw input with output processing kept: no echo, no line editing, no
// signal keys (ctrl+c arrives as a byte), CR not turned into LF.
termios rawModes(termios modes) {
  modes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  modes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag &= ~(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;   // a read returns as soon as one byte is there
  modes.c_cc[VTIME] = 0;  // and waits for it without a timer
  return modes;
}

// The emergency path for fatal signals: everything it needs is computed
// before it can run, and it does only what is async-signal-safe (tcflush,
// write, poll, clock_gettime, tcsetattr) before the signal is raised again.
struct Emergency {
  volatile sig_atomic_t armed = 0;
  int inputFd = -1;
  int outputFd = 1;
  termios modes{};
};
Emergency gEmergency;
void (*gEmergencyCleanup)() = nullptr;

// Every signal whose default action ends the process and that a handler
// can catch, but those the run loop handles itself (SIGINT, SIGTERM,
// SIGHUP) and those ignored for the whole run (SIGPIPE, SIGXFSZ: a failed
// write is reported as such): faults, and the signals that merely end a
// program (SIGQUIT, SIGUSR1, SIGALRM, the real-time signals, ...).
std::vector<int> fatalSignals() {
  std::vector<int> out = {SIGSEGV, SIGABRT,   SIGBUS,  SIGFPE,  SIGILL,   SIGQUIT,
                          SIGUSR1, SIGUSR2,   SIGALRM, SIGXCPU, SIGSYS,   SIGTRAP,
                          SIGIO,   SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT};
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
    out.push_back(signo);
  return out;
}
std::vector<std::pair<int, struct sigaction>> gSavedFatal;

// Milliseconds on the monotonic clock (clock_gettime is async-signal-safe).
long long monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The give-back on a terminal that may be slow to read: what is queued for
// it (frames it has not taken, maybe cut mid-sequence) is dropped first,
// then the give-back is written, waited for a second and a half at most.
void giveBackInAHurry(int fd) {
  tcflush(fd, TCOFLUSH);
  const char* next = kGiveBack;
  std::size_t left = sizeof kGiveBack - 1;
  const long long until = monotonicMs() + 1500;
  while (left > 0) {
    const ssize_t n = ::write(fd, next, left);
    if (n > 0) {
      next += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    if ((n < 0 && errno != EAGAIN && errno != EINTR) || monotonicMs() >= until)
      return;
    pollfd writable{fd, POLLOUT, 0};
    poll(&writable, 1, 50);
  }
}

void onFatalSignal(int signo) {
  if (gEmergency.armed) {
    gEmergency.armed = 0;
    const int saved = errno;
    giveBackInAHurry(gEmergency.outputFd);
    tcsetattr(gEmergency.inputFd, TCSANOW, &gEmergency.modes);
    errno = saved;
    if (gEmergencyCleanup != nullptr)
      gEmergencyCleanup();
  }
  // The handler was installed with SA_RESETHAND: raising again ends the
  // process with the original signal.
  raise(signo);
}

void armEmergency(int inputFd, int outputFd, const termios& modes) {
  gEmergency.inputFd = inputFd;
  gEmergency.outputFd = outputFd;
  gEmergency.modes = modes;
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  gSavedFatal.clear();
  for (int signo : fatalSignals()) {
    struct sigaction saved {};
    if (sigaction(signo, &action, &saved) == 0)
      gSavedFatal.emplace_back(signo, saved);
  }
  gEmergency.armed = 1;
}

void disarmEmergency() {
  gEmergency.armed = 0;
  for (const auto& [signo, saved] : gSavedFatal)
    sigaction(signo, &saved, nullptr);
  gSavedFatal.clear();
}

// The terminal for output as a file description of its own, so that it can
// be made non-blocking without touching the one the shell shares.
int openOwnOutput() {
  if (!isatty(STDOUT_FILENO))
    return -1;
  return ::open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

void setEmergencyCleanup(void (*cleanup)()) {
  gEmergencyCleanup = cleanup;
}

std::optional<std::string> TerminalSession::start() {
  if (const int own = openOwnOutput(); own >= 0) {
    outputFd_ = own;
    undo_.push_back([this, own] {
      ::close(own);
      outputFd_ = STDOUT_FILENO;
    });
  }
  if (isatty(STDIN_FILENO)) {
    inputFd_ = STDIN_FILENO;
  } else {
    inputFd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (inputFd_ < 0)
      return failure("opening the terminal for input");
    const int opened = inputFd_;
    undo_.push_back([opened] { ::close(opened); });
  }

  termios saved{};
  if (tcgetattr(inputFd_, &saved) != 0) {
    auto error = failure("reading the terminal modes");
    restore();
    return error;
  }
  // Armed before anything changes: a fatal signal at any moment after this
  // gives back whatever was taken.
  armEmergency(inputFd_, outputFd_, saved);
  undo_.push_back([] { disarmEmergency(); });
  const termios raw = rawModes(saved);
  if (tcsetattr(inputFd_, TCSANOW, &raw) != 0) {
    auto error = failure("setting raw mode");
    restore();
    return error;
  }
  const int fd = inputFd_;
  saved_ = saved;
  raw_ = raw;
  undo_.push_back([fd, saved] { tcsetattr(fd, TCSANOW, &saved); });

  write(takeSequence());
  undo_.push_back([this] {
    // Frames the terminal has not taken are of no use any more; the
    // give-back must not wait behind them, nor be dropped with them.
    dropUnsent();
    write(giveBackSequence());
    flushFor(kGiveBackLimit);
  });
  return std::nullopt;
}

void TerminalSession::suspend() {
  if (inputFd_ < 0 || suspended_)
    return;
  dropUnsent();
  write(giveBackSequence());
  flushFor(kGiveBackLimit);
  tcsetattr(inputFd_, TCSANOW, &saved_);
  suspended_ = true;
}

void TerminalSession::resume() {
  if (inputFd_ < 0 || !suspended_)
    return;
  tcsetattr(inputFd_, TCSANOW, &raw_);
  write(takeSequence());
  suspended_ = false;
}

void TerminalSession::restore() {
  while (!undo_.empty()) {
    auto step = std::move(undo_.back());
    undo_.pop_back();
    step();
  }
  inputFd_ = -1;
}

std::optional<std::string> TerminalSession::readSize(TerminalSize& size) const {
  winsize ws{};
  const int fd = isatty(outputFd_) ? outputFd_ : inputFd_;
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0)
    return failure("reading the terminal size");
  // A pseudo-terminal whose size was never set reports zero: draw as on the
  // classic 80x24 rather than on nothing.
  size.columns = ws.ws_col > 0 ? ws.ws_col : 80;
  size.rows = ws.ws_row > 0 ? ws.ws_row : 24;
  return std::nullopt;
}

void TerminalSession::write(std::string_view bytes) {
  if (outputError_)
    return;
  pending_.append(bytes);
  flush();
}

void TerminalSession::flush() {
  std::size_t done = 0;
  while (done < pending_.size() && !outputError_) {
    const ssize_t n = ::write(outputFd_, pending_.data() + done, pending_.size() - done);
    if (n >= 0) {
      sent_.feed(std::string_view(pending_).substr(done, static_cast<std::size_t>(n)));
      done += static_cast<std::size_t>(n);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      break;  // the terminal's buffer is full: the rest waits
    } else if (errno != EINTR) {
      hungUp_ = errno == EIO;
      outputError_ = failure("writing to the terminal");
      pending_.clear();
      return;
    }
  }
  pending_.erase(0, done);
}

void TerminalSession::dropUnsent() {
  pending_.resize(sent_.toBoundary(pending_));
}

void SequenceTracker::step(State& state, int& utf8Left, unsigned char byte) {
  constexpr unsigned char kEsc = 0x1b;
  switch (state) {
    case State::Ground:
      if (byte == kEsc) {
        state = State::Escape;
        utf8Left = 0;
      } else if (utf8Left > 0 && (byte & 0xC0) == 0x80) {
        --utf8Left;
      } else {
        utf8Left = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
      }
      break;
    case State::Escape:
      if (byte == '[')
        state = State::Csi;
      else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X')
        state = State::String;
      else if (byte < 0x20 || byte > 0x2F)
        state = State::Ground;  // a final byte; intermediates keep the sequence open
      break;
    case State::Csi:
      if (byte >= 0x40 && byte <= 0x7E)
        state = State::Ground;
      break;
    case State::String:
      if (byte == 0x07)
        state = State::Ground;
      else if (byte == kEsc)
        state = State::StringEscape;
      break;
    case State::StringEscape:
      state = byte == '\\' ? State::Ground : State::String;
      break;
  }
}

void SequenceTracker::feed(std::string_view bytes) {
  for (const char c : bytes)
    step(state_, utf8Left_, static_cast<unsigned char>(c));
}

std::size_t SequenceTracker::toBoundary(std::string_view next) const {
  State state = state_;
  int utf8Left = utf8Left_;
  std::size_t taken = 0;
  while ((state != State::Ground || utf8Left > 0) && taken < next.size()) {
    const auto byte = static_cast<unsigned char>(next[taken]);
    // A character cut off by something else than its rest is over anyway.
    if (state == State::Ground && (byte & 0xC0) != 0x80)
      break;
    step(state, utf8Left, byte);
    ++taken;
  }
  return taken;
}

void TerminalSession::flushFor(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  flush();
  while (!pending_.empty() && !outputError_) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      break;
    pollfd out{outputFd_, POLLOUT, 0};
    if (::poll(&out, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
      break;
    flush();
  }
  pending_.clear();  // a terminal nobody reads gets no more
}

}  // namespace tui
