// A program run in a real pseudo-terminal, its output read back through a
// real terminal emulator (libvterm), for end-to-end tests. Waits are for
// what the screen shows, with a generous deadline (30 s: a busy machine),
// never for a fixed time.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace testing_support {

using namespace std::chrono_literals;

struct PtyOptions {
  std::vector<std::string> argv;  // argv[0] is the path run
  std::vector<std::string> env;   // the child's whole environment
  int columns = 120;
  int rows = 50;
  std::string workingDirectory;  // empty: the test's own
};

struct Cell {
  std::string text;
  bool bold = false;
  bool reverse = false;
  bool fgDefault = true;
  bool fgIndexed = false;
  int fgIndex = -1;  // palette index when indexed
  int red = 0, green = 0, blue = 0;
};

struct ExitStatus {
  bool exited = false;  // ended by exit()
  int code = -1;        // its status
  int signal = 0;       // or the signal that ended it
};

class PtySession {
 public:
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }

  // Writes bytes to the terminal, as typing or a paste would.
  void write(std::string_view bytes);
  // Writes one key on its own and waits until the program has read it, so
  // that it reaches the program alone in one read.
  void press(std::string_view bytes, std::chrono::milliseconds deadline = 10s);

  // Reads output until the screen holds `text` somewhere; false at the deadline.
  bool waitForText(std::string_view text, std::chrono::milliseconds deadline = 30s);
  bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 30s);
  // Reads whatever output is there now, without waiting.
  void pump();

  std::string screenText() const;  // rows joined by line feeds, trailing spaces cut
  std::string row(int index) const;
  Cell cell(int row, int column) const;
  // Every cell of every row as "text|bold|reverse|colour": equal snapshots
  // look the same.
  std::vector<std::string> snapshot() const;
  bool altScreen() const { return altScreen_; }
  bool cursorVisible() const { return cursorVisible_; }
  const std::string& rawOutput() const { return raw_; }

  // The terminal modes as the program's side of the terminal sees them,
  // now and as they were before the program started.
  termios modes() const;
  const termios& initialModes() const { return initialModes_; }
  void resize(int columns, int rows);
  void signal(int signo);
  // Bytes written to the program that it has not read yet.
  int unreadInput() const;
  // Fills the terminal's output buffer from outside the program (nothing
  // reads it), so that the program's next write cannot complete.
  void fillOutputBuffer(bool toTheLastByte = false);
  // Closes the terminal's other end, as closing a terminal window does: the
  // program's side hangs up. Nothing is read or written afterwards.
  void closeTerminal();

  // Waits for the program to end, reading its output meanwhile.
  std::optional<ExitStatus> waitExit(std::chrono::milliseconds deadline = 30s);

 private:
  bool readSome(int timeoutMs);
  long readCalls() const;

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_;
  int columns_;
  bool altScreen_ = false;
  bool cursorVisible_ = true;
  std::string raw_;
  std::optional<ExitStatus> exit_;
  termios initialModes_{};
};

// Whether two sets of terminal modes are the same in every flag and
// control character.
bool sameModes(const termios& a, const termios& b);

// Runs a program with no controlling terminal (a new session) and standard
// input from /dev/null; returns its status and what it wrote to stdout.
// Its standard output is a regular file, read once the program has ended:
// some programs (node, OpenCode) may end before a pipe has taken all they
// wrote, and a test must not judge a cut output. `outputFile` names that
// file and keeps it; without it an unnamed temporary file is used. A
// program still running at the deadline is killed.
struct DetachedResult {
  ExitStatus status;
  std::string output;
  bool timedOut = false;
};
DetachedResult runDetached(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env,
                           std::chrono::milliseconds deadline = 10s,
                           const std::string& outputFile = {});

// An environment for the program under test: the given entries plus a PATH.
std::vector<std::string> baseEnvironment(std::vector<std::string> extra);

}  // namespace testing_support
