#include "store/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The file a chain of symlinks ends at (which need not exist yet).
std::string followLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n <= 0)
      return path;
    target.resize(static_cast<std::size_t>(n));
    path = target.front() == '/' ? target : dirName(path) + "/" + target;
  }
  return path;
}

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

}  // namespace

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

std::optional<std::string> readWholeFile(const std::string& path) {
  // O_NONBLOCK so that a FIFO in the file's place cannot hold the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string contents;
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
    contents.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return contents;
}

bool replaceFile(const std::string& path, std::string_view contents, mode_t createMode,
                 const std::function<void(ReplaceStep)>& onStep, std::optional<mode_t> exactMode) {
  auto reached = [&onStep](ReplaceStep step) {
    if (onStep)
      onStep(step);
  };
  const std::string target = followLinks(path);
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode))
    return false;

  std::random_device entropy;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = dirName(target) + "/." + baseName(target) + ".tmp" + std::to_string(getpid()) + "." +
           std::to_string(entropy());
    // Created with the requested mode, so the umask applies and a secrets
    // file is never readable by others, not even for a moment.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd < 0 && errno != EEXIST)
      return false;
  }
  if (fd < 0)
    return false;

  reached(ReplaceStep::TempCreated);
  bool ok = true;
  if (exactMode) {
    ok = fchmod(fd, *exactMode) == 0;
  } else if (exists) {
    ok = fchmod(fd, existing.st_mode & 07777) == 0;
  }
  if (exists) {
    // Keeping the owner needs privilege; a failure here is not a failure to save.
    [[maybe_unused]] const int chowned = fchown(fd, existing.st_uid, existing.st_gid);
  }
  ok = ok && writeAll(fd, contents);
  if (ok)
    reached(ReplaceStep::TempWritten);
  ok = ok && fsync(fd) == 0;
  if (ok)
    reached(ReplaceStep::TempSynced);
  ok = (::close(fd) == 0) && ok;
  ok = ok && rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  reached(ReplaceStep::Renamed);
  // Make the rename itself durable.
  const int dir = ::open(dirName(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace store
