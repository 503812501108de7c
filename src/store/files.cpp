#include "store/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

namespace store {

namespace {

std::string dirName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool makeDirectories(const std::string& path, mode_t mode) {
  if (path.empty())
    return false;
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/')
      continue;
    const std::string prefix = path.substr(0, pos);
    if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST)
      return false;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The contents of an open regular file that `check` accepts, of at most
// `limit` bytes (errno EFBIG beyond); the file is closed in every case.
std::optional<std::string> readOpenFile(int fd, bool (*check)(const struct stat&),
                                        std::size_t limit = SIZE_MAX) {
  if (fd < 0)
    return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (check != nullptr && !check(st))) {
    ::close(fd);
    return std::nullopt;
  }
  std::string contents;
  if (static_cast<std::size_t>(st.st_size) <= limit)
    contents.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0)
      break;
    // Checked while reading: the file may be growing.
    if (contents.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      errno = EFBIG;
      return std::nullopt;
    }
    contents.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return contents;
}

bool ownedAndClosed(const struct stat& st) {
  return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// What makes the existing thing at `name` not this user's own file (or
// directory): a link, another kind, another owner.
std::optional<std::string> notOwn(const std::string& name, const struct stat& st, bool directory) {
  if (S_ISLNK(st.st_mode))
    return name + " is a symbolic link";
  if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
    return name + (directory ? " is not a directory" : " is not a regular file");
  if (st.st_uid != geteuid())
    return name + " belongs to another user";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> readWholeFile(const std::string& path) {
  // O_NONBLOCK so that a FIFO in the file's place cannot hold the start.
  return readOpenFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), nullptr);
}

std::optional<std::string> foreignProblem(const std::string& path, bool directory) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0)
    return std::nullopt;  // nothing there yet
  if (auto problem = notOwn(baseName(path), st, directory))
    return problem;
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return baseName(path) + " is writable by other users";
  return std::nullopt;
}

std::optional<std::string> readOwnFile(const std::string& path) {
  // The checks are made on the very file that is read.
  return readOpenFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW),
                      ownedAndClosed, kMaxOwnFileBytes);
}

bool keepToOwner(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0)
    return false;
  struct stat st {};
  bool owned = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
  if (owned && (st.st_mode & 077) != 0)
    owned = fchmod(fd, st.st_mode & 07700) == 0;
  ::close(fd);
  return owned;
}

namespace {

// Removes the temporary files of replacements of `path` whose writer is
// gone (killed in the middle, where nothing could clean up): their names
// carry the writer's process id.
void removeAbandonedTemporaries(const std::string& path) {
  const std::string prefix = "." + baseName(path) + ".tmp";
  DIR* dir = opendir(dirName(path).c_str());
  if (dir == nullptr)
    return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0)
      continue;
    const long writer = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    if (writer > 0 && kill(static_cast<pid_t>(writer), 0) != 0 && errno == ESRCH)
      unlinkat(dirfd(dir), name.c_str(), 0);
  }
  closedir(dir);
}

// The temporary file of the replacement under way, for the emergency path.
char gUnfinished[4096] = {};

}  // namespace

void removeUnfinishedFile() {
  if (gUnfinished[0] != '\0')
    unlink(gUnfinished);
}

Written replaceFile(const std::string& path, std::string_view contents, mode_t createMode,
                    const std::function<void(ReplaceStep)>& onStep,
                    std::optional<mode_t> exactMode) {
  auto reached = [&onStep](ReplaceStep step) {
    if (onStep)
      onStep(step);
  };
  const std::string name = baseName(path);
  auto failed = [&name](std::string_view what) {
    return Written::failed("cannot " + std::string(what) + " " + name + ": " +
                           std::strerror(errno));
  };
  struct stat existing {};
  const bool exists = lstat(path.c_str(), &existing) == 0;
  if (exists) {
    if (auto problem = notOwn(name, existing, false))
      return Written::failed(*problem);
  }

  removeAbandonedTemporaries(path);
  std::random_device entropy;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = dirName(path) + "/." + name + ".tmp" + std::to_string(getpid()) + "." +
           std::to_string(entropy());
    // Created with the requested mode, so the umask applies and a secrets
    // file is never readable by others, not even for a moment.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
    if (fd < 0 && errno != EEXIST)
      return failed("create a file beside");
  }
  if (fd < 0)
    return failed("create a file beside");
  if (temp.size() < sizeof gUnfinished) {
    std::memcpy(gUnfinished, temp.c_str(), temp.size() + 1);
  }
  // A failed step removes the temporary file; `fd` is -1 once closed.
  auto abandon = [&](Written why) {
    if (fd >= 0)
      ::close(fd);
    unlink(temp.c_str());
    gUnfinished[0] = '\0';
    return why;
  };

  reached(ReplaceStep::TempCreated);
  const mode_t mode = exactMode ? *exactMode
                      : exists  ? (existing.st_mode & 07777 & ~(S_IWGRP | S_IWOTH))
                                : 0;
  if ((exactMode || exists) && fchmod(fd, mode) != 0)
    return abandon(failed("set the mode of"));
  if (!writeAll(fd, contents))
    return abandon(failed("write"));
  reached(ReplaceStep::TempWritten);
  if (fsync(fd) != 0)
    return abandon(failed("write"));
  reached(ReplaceStep::TempSynced);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0)
    return abandon(failed("write"));
  if (rename(temp.c_str(), path.c_str()) != 0)
    return abandon(failed("replace"));
  gUnfinished[0] = '\0';
  reached(ReplaceStep::Renamed);
  // Make the rename itself durable.
  const int dir = ::open(dirName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace store
