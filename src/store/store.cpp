#include "store/store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/files.hpp"
#include "store/json_decode.hpp"
#include "store/json_encode.hpp"
#include "store/paths.hpp"
#include "store/timestamp.hpp"

namespace store {

std::string openConfigDir(std::string_view home) {
  std::string dir = configDirFromHome(home);
  makeDirectories(dir, 0755);
  return dir;
}

bool loadState(std::string_view configDir, SessionState& session) {
  const auto text = readWholeFile(statePath(configDir));
  if (!text)
    return false;
  decodeState(*text, session);
  return true;
}

void loadSecrets(std::string_view configDir, Secrets& secrets) {
  if (const auto text = readWholeFile(secretsPath(configDir)))
    decodeSecrets(*text, secrets);
}

void saveState(std::string_view configDir, const SessionState& session) {
  replaceFile(statePath(configDir), encodeState(session), 0644);
}

void saveSecrets(std::string_view configDir, const Secrets& secrets) {
  // Whatever mode an older file had, keys are never readable by others.
  replaceFile(secretsPath(configDir), encodeSecrets(secrets), 0600, {}, 0600);
}

namespace {

// An exclusive lock on a file beside the secrets, released on destruction.
class SecretsLock {
 public:
  explicit SecretsLock(std::string_view configDir) {
    const std::string path = joinPath(configDir, "secrets.lock");
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~SecretsLock() {
    if (fd_ >= 0)
      ::close(fd_);  // closing releases the lock
  }
  SecretsLock(const SecretsLock&) = delete;
  SecretsLock& operator=(const SecretsLock&) = delete;

 private:
  int fd_ = -1;
};

// Moves a secrets file that cannot be used out of the way, whole.
void keepAside(const std::string& path, std::int64_t now) {
  const std::string base = path + ".invalid-" + formatRfc3339({now, 0});
  std::string aside = base;
  for (int n = 2; access(aside.c_str(), F_OK) == 0 && n < 100; ++n)
    aside = base + "." + std::to_string(n);
  if (rename(path.c_str(), aside.c_str()) == 0)
    chmod(aside.c_str(), 0600);
}

}  // namespace

void storeKey(std::string_view configDir, const std::string& provider, const std::string& key,
              std::int64_t now) {
  const SecretsLock lock(configDir);
  const std::string path = secretsPath(configDir);
  Secrets secrets;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    const auto text = readWholeFile(path);
    if (!text || !decodeSecrets(*text, secrets)) {
      secrets.clear();
      keepAside(path, now);
    }
  }
  secrets[provider] = key;
  saveSecrets(configDir, secrets);
}

}  // namespace store
