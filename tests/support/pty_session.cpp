/*
 * Forks a program onto the slave end of a pseudo-terminal and plays the terminal at the master
 * end. Output flows one way: readSome takes bytes from the master, keeps them raw and feeds them
 * to libvterm, from whose screen the text, cell and snapshot methods read. No thread does this in
 * the background, so the screen only advances inside pump, press and the wait methods. The test
 * keeps the slave open too, to ask for modes and unread input. A second, simpler path,
 * runDetached, runs a program without a terminal and collects its stdout from a file.
 */
#include "pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tui/utf8.hpp"
#include "vterm_screen.hpp"

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers borrow from `strings`, which must outlive the result. The null at the end is what
// execve needs to find the end of the list.
std::vector<char*> cStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const std::string& s : strings)
    out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Exactly one of code and signal is filled: exit(3) gives exited and code 3, while a SIGKILL
// leaves exited false and code -1 and sets signal to 9.
ExitStatus decodeStatus(int status) {
  ExitStatus out;
  if (WIFEXITED(status)) {
    out.exited = true;
    out.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    out.signal = WTERMSIG(status);
  }
  return out;
}

// Where libvterm reports the alternate screen and the cursor's visibility.
struct PropTarget {
  bool* alt;
  bool* cursor;
};

int onTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* target = static_cast<PropTarget*>(user);
  if (prop == VTERM_PROP_ALTSCREEN)
    *target->alt = value->boolean;
  if (prop == VTERM_PROP_CURSORVISIBLE)
    *target->cursor = value->boolean;
  return 1;
}

}  // namespace

PtySession::PtySession(const PtyOptions& options) : rows_(options.rows), columns_(options.columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  }
  // Close-on-exec keeps both ends out of the program, which gets just the dup2 copies on 0, 1 and
  // 2, as those do not inherit the flag.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Taken before the fork, so that nothing the program sets can be in it.
  tcgetattr(slave_, &initialModes_);

  auto argv = cStrings(options.argv);
  auto envp = cStrings(options.env);
  pid_ = fork();
  if (pid_ < 0)
    throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only a session leader without a controlling terminal can acquire one, so setsid has to come
    // before TIOCSCTTY.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
      _exit(126);
    execve(argv[0], argv.data(), envp.data());
    // Seen by the test as exit code 127 (126 for a failed chdir). _exit skips the exit handlers
    // and stream buffers copied from the test process.
    _exit(127);
  }

  vt_ = vterm_new(options.rows, options.columns);
  vterm_set_utf8(vt_, 1);
  // The terminal answers what programs ask it (cursor position, device
  // attributes): full-screen programs such as the agents wait for that.
  vterm_output_set_callback(
      vt_,
      [](const char* bytes, std::size_t length, void* user) {
        // Read through the pointer at each call, so it is the current descriptor. The answer goes
        // in at the master and reaches the program as input, like typed keys.
        const int master = *static_cast<int*>(user);
        while (length > 0) {
          const ssize_t n = ::write(master, bytes, length);
          if (n <= 0)
            return;
          bytes += n;
          length -= static_cast<std::size_t>(n);
        }
      },
      &master_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  // libvterm keeps the pointer to this table, so it must outlive the constructor. Sessions can
  // share it because what differs between them travels in `target`.
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = onTermProp;
  auto* target = new PropTarget{&altScreen_, &cursorVisible_};
  vterm_screen_set_callbacks(screen_, &callbacks, target);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  // Once waitExit has reaped the program its id may belong to another process, so it is killed
  // only while no exit status is known.
  if (!exit_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
  // The target is reachable only through the screen, which vterm_free releases, so it is deleted
  // first.
  delete static_cast<PropTarget*>(vterm_screen_get_cbdata(screen_));
  vterm_free(vt_);
  if (master_ >= 0)
    close(master_);
  if (slave_ >= 0)
    close(slave_);
}

void PtySession::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw std::runtime_error(std::string("write to pty: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// How many read calls the program has made so far, from /proc.
long PtySession::readCalls() const {
  std::FILE* io = std::fopen(("/proc/" + std::to_string(pid_) + "/io").c_str(), "r");
  if (io == nullptr)
    return -1;
  char line[128];
  long count = -1;
  while (std::fgets(line, sizeof line, io) != nullptr) {
    if (std::sscanf(line, "syscr: %ld", &count) == 1)
      break;
  }
  std::fclose(io);
  return count;
}

// The count is taken before the write: a program quick enough to read the key before the count
// would otherwise seem never to have read it. Where the count cannot be had (-1), an empty queue
// alone ends the wait. Reaching the deadline is not reported.
void PtySession::press(std::string_view bytes, std::chrono::milliseconds deadline) {
  // The key has gone in a read of its own once the program has made a read
  // call after the write and nothing is left waiting in the terminal.
  const long before = readCalls();
  write(bytes);
  const auto until = Clock::now() + deadline;
  while (Clock::now() < until) {
    int queued = 0;
    ioctl(slave_, FIONREAD, &queued);
    const long now = readCalls();
    if (queued == 0 && (now < 0 || now > before))
      break;
    // Output is drained while waiting, so that a program blocked on a full terminal can get on to
    // its next read.
    readSome(2);
  }
  pump();
}

// True only when bytes arrived; a timeout, an error and a closed terminal all give false, which is
// what ends pump's loop.
bool PtySession::readSome(int timeoutMs) {
  if (master_ < 0)
    return false;
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0)
    return false;
  char buffer[65536];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0)
    return false;
  raw_.append(buffer, static_cast<std::size_t>(n));
  vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
  return true;
}

void PtySession::pump() {
  while (readSome(0)) {
  }
}

// The condition is tested at least once, even with a deadline of zero, and each time against all
// output available by then.
bool PtySession::waitUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  for (;;) {
    pump();
    if (condition())
      return true;
    if (Clock::now() >= until)
      return false;
    readSome(20);
  }
}

// Rows are joined by line feeds, so text that wraps onto a second row is not found, nor is text
// already overwritten when the screen is looked at.
bool PtySession::waitForText(std::string_view text, std::chrono::milliseconds deadline) {
  return waitUntil([&] { return screenText().find(text) != std::string::npos; }, deadline);
}

std::string PtySession::row(int index) const {
  return rowText(screen_, index, columns_);
}

std::string PtySession::screenText() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) {
    if (r > 0)
      out += '\n';
    out += row(r);
  }
  return out;
}

Cell PtySession::cell(int r, int column) const {
  VTermScreenCell c;
  vterm_screen_get_cell(screen_, VTermPos{r, column}, &c);
  Cell out;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
    tui::appendUtf8(out.text, c.chars[i]);
  out.bold = c.attrs.bold;
  out.reverse = c.attrs.reverse;
  out.fgDefault = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
  out.fgIndexed = VTERM_COLOR_IS_INDEXED(&c.fg);
  // The colour is a union, so only the member that its type names may be read.
  if (out.fgIndexed) {
    out.fgIndex = c.fg.indexed.idx;
  } else {
    out.red = c.fg.rgb.red;
    out.green = c.fg.rgb.green;
    out.blue = c.fg.rgb.blue;
  }
  return out;
}

// A bold "A" in the default colour becomes "A|b|-|default ", a reversed blank in palette colour 4
// " |-|r|4 ". The default is tested first, since such a cell has colour values filled in as well.
std::vector<std::string> PtySession::snapshot() const {
  std::vector<std::string> out;
  for (int r = 0; r < rows_; ++r) {
    std::string row;
    for (int column = 0; column < columns_; ++column) {
      const Cell c = cell(r, column);
      row += c.text.empty() ? " " : c.text;
      row += c.bold ? "|b" : "|-";
      row += c.reverse ? "|r|" : "|-|";
      row += c.fgDefault   ? std::string("default")
             : c.fgIndexed ? std::to_string(c.fgIndex)
                           : std::to_string(c.red) + "," + std::to_string(c.green) + "," +
                                 std::to_string(c.blue);
      row += ' ';
    }
    out.push_back(std::move(row));
  }
  return out;
}

termios PtySession::modes() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

void PtySession::resize(int columns, int rows) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  rows_ = rows;
  columns_ = columns;
  // The emulator changes size before the kernel tells the program, so the redraw that follows is
  // laid out on a screen of the new size.
  vterm_set_size(vt_, rows, columns);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the foreground group
}

int PtySession::unreadInput() const {
  int queued = 0;
  ioctl(slave_, FIONREAD, &queued);
  return queued;
}

// The bytes stay queued only until the next pump or wait, which would read them and make room
// again.
void PtySession::fillOutputBuffer(bool toTheLastByte) {
  // A file description of its own: the program's stays blocking.
  const int out =
      open(("/proc/self/fd/" + std::to_string(slave_)).c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (out < 0)
    throw std::runtime_error(std::string("opening the terminal: ") + std::strerror(errno));
  const std::string block(4096, '.');
  while (::write(out, block.data(), block.size()) > 0) {
  }
  // Room for less than a block may be left; filled too, on request.
  while (toTheLastByte && ::write(out, ".", 1) > 0) {
  }
  close(out);
}

void PtySession::closeTerminal() {
  close(master_);
  close(slave_);
  master_ = -1;
  slave_ = -1;
}

void PtySession::signal(int signo) {
  kill(pid_, signo);
}

// A process can be reaped only once, so the status is kept and later calls return it at once.
// Reading goes on meanwhile, because a program stuck writing to a full terminal would not end.
std::optional<ExitStatus> PtySession::waitExit(std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  while (!exit_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exit_ = decodeStatus(status);
      break;
    }
    if (Clock::now() >= until)
      return std::nullopt;
    readSome(20);
  }
  // Output written just before the end may still be queued.
  pump();
  return exit_;
}

DetachedResult runDetached(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, std::chrono::milliseconds deadline,
                           const std::string& outputFile) {
  const int out = outputFile.empty()
                      ? ::open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)
                      : ::open(outputFile.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0600);
  if (out < 0)
    throw std::runtime_error(std::string("output file: ") + std::strerror(errno));
  auto args = cStrings(argv);
  auto envp = cStrings(env);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out, 1);
    dup2(null, 2);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  DetachedResult result;
  const auto until = Clock::now() + deadline;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= until) {
      result.timedOut = true;
      // After SIGKILL the blocking waitpid returns soon, and the status then shows signal 9 unless
      // the program ended by itself just before.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(10'000);
  }
  result.status = decodeStatus(status);
  char buffer[65536];
  ssize_t n;
  // The program wrote through the same file description and moved its offset to the end, so
  // reading starts from an explicit 0.
  for (off_t at = 0; (n = pread(out, buffer, sizeof buffer, at)) > 0; at += n)
    result.output.append(buffer, static_cast<std::size_t>(n));
  close(out);
  return result;
}

// Compared field by field; the line speeds are left out.
bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// PATH goes last, so a PATH already in `extra` stays ahead of it.
std::vector<std::string> baseEnvironment(std::vector<std::string> extra) {
  extra.emplace_back("PATH=/usr/local/bin:/usr/bin:/bin");
  return extra;
}

}  // namespace testing_support
