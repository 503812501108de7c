#include "tui/terminal.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <cstring>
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

// Taking the terminal, and giving it back, each in one write.
std::string takeSequence() {
  return std::string(kEnterAltScreen) + std::string(kClearHome) + std::string(kHideCursor) +
         std::string(kPasteOn) + std::string(kKittyKeysOff);
}
std::string giveBackSequence() {
  return std::string(kKittyKeysBack) + std::string(kPasteOff) + std::string(kShowCursor) +
         std::string(kLeaveAltScreen);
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
// before it can run, and it does only write() and tcsetattr(), both
// async-signal-safe, before the signal is raised again.
struct Emergency {
  volatile sig_atomic_t armed = 0;
  int inputFd = -1;
  int outputFd = 1;
  termios modes{};
};
Emergency gEmergency;
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction gSavedFatal[std::size(kFatalSignals)];

void onFatalSignal(int signo) {
  if (gEmergency.armed) {
    gEmergency.armed = 0;
    // Keyboard mode popped, paste off, cursor shown, main screen back.
    static constexpr char kRestore[] = "\x1b[<u\x1b[?2004l\x1b[?25h\x1b[?1049l";
    [[maybe_unused]] ssize_t n = ::write(gEmergency.outputFd, kRestore, sizeof kRestore - 1);
    tcsetattr(gEmergency.inputFd, TCSANOW, &gEmergency.modes);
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
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &action, &gSavedFatal[i]);
  }
  gEmergency.armed = 1;
}

void disarmEmergency() {
  gEmergency.armed = 0;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &gSavedFatal[i], nullptr);
  }
}

}  // namespace

std::optional<std::string> TerminalSession::start() {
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
  undo_.push_back([this] { write(giveBackSequence()); });
  armEmergency(inputFd_, outputFd_, saved);
  undo_.push_back([] { disarmEmergency(); });
  return std::nullopt;
}

void TerminalSession::suspend() {
  if (inputFd_ < 0 || suspended_)
    return;
  write(giveBackSequence());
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

void TerminalSession::write(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = ::write(outputFd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace tui
