#include "launch/agent_files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "store/files.hpp"

namespace launch {

namespace {

// How often the edit is made again when another writer (a running Claude
// Code saves its state often) changed the file between read and rename.
constexpr int kAttempts = 5;

struct Seen {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
};

Seen seen(const struct stat& st) {
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

bool same(const Seen& a, const Seen& b) {
  return a.exists == b.exists &&
         (!a.exists ||
          (a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec));
}

Seen seenNow(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? seen(st) : Seen{};
}

// A file mapped for reading: Claude Code's state reaches megabytes, and a
// mapping of the page cache costs nothing like a copy. A writer that
// shortens the file while it is read makes the pages past its new end
// fault (SIGBUS): the handler puts zero pages there and says the read was
// cut, and the edit made of it is not used.
volatile sig_atomic_t gCut = 0;
char* gMapBegin = nullptr;
char* gMapEnd = nullptr;

void onBusError(int, siginfo_t* info, void*) {
  char* const at = static_cast<char*>(info->si_addr);
  if (at >= gMapBegin && at < gMapEnd) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    void* const start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(at) & ~(page - 1));
    if (mmap(start, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      gCut = 1;
      return;
    }
  }
  // Not ours: what the fault would have done.
  signal(SIGBUS, SIG_DFL);
  raise(SIGBUS);
}

class Mapped {
 public:
  Mapped(int fd, off_t size) : size_(static_cast<std::size_t>(size)) {
    if (size_ == 0)
      return;
    void* const p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED)
      return;
    data_ = static_cast<char*>(p);
    gCut = 0;
    gMapBegin = data_;
    gMapEnd = data_ + size_;
    struct sigaction bus {};
    bus.sa_sigaction = onBusError;
    bus.sa_flags = SA_SIGINFO;
    sigemptyset(&bus.sa_mask);
    sigaction(SIGBUS, &bus, &saved_);
  }
  ~Mapped() {
    if (data_ == nullptr)
      return;
    sigaction(SIGBUS, &saved_, nullptr);
    gMapBegin = gMapEnd = nullptr;
    munmap(data_, size_);
  }
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;

  bool ok() const { return data_ != nullptr || size_ == 0; }
  std::string_view text() const {
    return {data_ == nullptr ? "" : data_, data_ == nullptr ? 0 : size_};
  }
  // The file was shortened while it was read.
  static bool cut() { return gCut != 0; }

 private:
  char* data_ = nullptr;
  std::size_t size_;
  struct sigaction saved_ {};
};

std::string failed(const std::string& what, const std::string& path) {
  return "tarnwick: cannot " + what + " " + path + ": " + std::strerror(errno);
}

// Where a link leads (the file itself when it is none); nothing for a link
// that leads nowhere.
std::optional<std::string> target(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr)
    return std::nullopt;
  return std::string(resolved);
}

// One file: nothing when it was made ready or left as it is, else the line
// that says why not.
std::optional<std::string> prepare(const FileEdit& file) {
  if (file.makeFolder) {
    const std::string folder = file.path.substr(0, file.path.rfind('/'));
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
      return failed("make", folder);
  }
  const std::optional<std::string> where = target(file.path);
  if (!where)
    return "tarnwick: " + file.path + " is a link to no file; it was left as it is";
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Seen before;
    mode_t mode = file.createMode;
    std::optional<std::string> edited;
    const int in = ::open(where->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (in >= 0) {
      struct stat st {};
      if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        ::close(in);
        return "tarnwick: " + *where + " is not a file of your own; it was left as it is";
      }
      before = seen(st);
      mode = st.st_mode & 07777;
      const Mapped current(in, st.st_size);
      ::close(in);
      if (!current.ok())
        return failed("read", *where);
      edited = file.edit(current.text());
      if (Mapped::cut())
        continue;
    } else if (errno != ENOENT) {
      return failed("read", *where);
    } else {
      edited = file.edit(std::nullopt);
    }
    // The mapping shows another writer's change as it is made: a verdict,
    // "nothing to change" too, holds only for a file that stayed as it was.
    if (!same(seenNow(*where), before))
      continue;
    if (!edited)
      return std::nullopt;
    // Beside the file, so that the rename stays on its file system; one an
    // earlier run of this id left is gone first.
    const std::string temp = *where + ".tarnwick-" + std::to_string(getpid());
    ::unlink(temp.c_str());
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           before.exists ? mode : file.createMode);
    if (out < 0)
      return failed("write", *where);
    const bool written =
        (!before.exists || fchmod(out, mode) == 0) && store::writeAll(out, *edited);
    const bool closed = ::close(out) == 0;
    if (!written || !closed) {
      const std::string line = failed("write", *where);
      ::unlink(temp.c_str());
      return line;
    }
    // Another writer's change since the read is kept: the edit is made again
    // on its text.
    if (!same(seenNow(*where), before)) {
      ::unlink(temp.c_str());
      continue;
    }
    if (::rename(temp.c_str(), where->c_str()) != 0) {
      const std::string line = failed("write", *where);
      ::unlink(temp.c_str());
      return line;
    }
    return std::nullopt;
  }
  return "tarnwick: " + *where + " kept changing; it was left as it is";
}

}  // namespace

std::vector<std::string> prepareFiles(const std::vector<FileEdit>& files) {
  std::vector<std::string> lines;
  for (const FileEdit& file : files) {
    if (std::optional<std::string> line = prepare(file))
      lines.push_back(std::move(*line));
  }
  return lines;
}

}  // namespace launch
