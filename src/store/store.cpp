#include "store/store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "store/files.hpp"
#include "store/json_decode.hpp"
#include "store/json_encode.hpp"
#include "store/paths.hpp"
#include "store/timestamp.hpp"
#include "tui/text.hpp"

namespace store {

std::optional<UserEntry> findUser(std::string_view passwd, uid_t uid) {
  // name:password:uid:gid:gecos:home:shell, one user a line.
  const std::string wanted = std::to_string(uid);
  for (std::string_view line : tui::split(passwd, '\n')) {
    const std::vector<std::string_view> fields = tui::split(line, ':');
    if (fields.size() >= 6 && fields[2] == wanted)
      return UserEntry{std::string(fields[5]),
                       fields.size() >= 7 ? std::string(fields[6]) : std::string()};
  }
  return std::nullopt;
}

std::string homeDirectory(std::string_view homeVariable) {
  if (!homeVariable.empty() && homeVariable.front() == '/')
    return std::string(homeVariable);
  const auto passwd = readWholeFile("/etc/passwd");
  if (!passwd)
    return {};
  const std::optional<UserEntry> user = findUser(*passwd, geteuid());
  if (!user || user->home.empty() || user->home.front() != '/')
    return {};
  return user->home;
}

bool isAnothersHome(std::string_view home) {
  struct stat st {};
  return !home.empty() && stat(std::string(home).c_str(), &st) == 0 && st.st_uid != geteuid();
}

std::string openConfigDir(std::string_view home) {
  if (home.empty())
    return {};
  std::string dir = configDirFromHome(home);
  if (!isAnothersHome(home))
    makeDirectories(dir, 0755);
  return dir;
}

std::optional<std::string> configDirProblem(std::string_view configDir) {
  if (configDir.empty())
    return "no home directory (HOME is not set, and /etc/passwd has none for this user)";
  struct stat st {};
  if (lstat(std::string(configDir).c_str(), &st) != 0) {
    const std::string home = joinPath(configDir, "..");
    if (isAnothersHome(home))
      return home + " belongs to another user";
    return std::string(configDir) + " cannot be created: " + std::strerror(errno);
  }
  if (auto problem = foreignProblem(std::string(configDir), true))
    return problem;
  return std::nullopt;
}

bool loadState(std::string_view configDir, SessionState& session) {
  if (configDirProblem(configDir))
    return false;
  const auto text = readOwnFile(statePath(configDir));
  if (!text)
    return false;
  decodeState(*text, session);
  // The start ticks and the tmux session are the listed launch's, when it
  // is listed.
  session.StartTicks = 0;
  session.TmuxSession.clear();
  for (const SessionState& launch : loadLaunches(configDir)) {
    if (sameLaunch(launch, session)) {
      session.StartTicks = launch.StartTicks;
      session.TmuxSession = launch.TmuxSession;
    }
  }
  return true;
}

std::vector<SessionState> loadLaunches(std::string_view configDir) {
  if (configDirProblem(configDir))
    return {};
  const auto text = readOwnFile(launchesPath(configDir));
  if (!text)
    return {};
  return decodeLaunches(*text).value_or(std::vector<SessionState>{});
}

void loadSecrets(std::string_view configDir, Secrets& secrets) {
  if (configDirProblem(configDir))
    return;
  if (const auto text = readOwnFile(secretsPath(configDir))) {
    // Keys are the owner's alone: a file restored or written by hand with
    // a wider mode is narrowed as soon as it is read.
    keepToOwner(secretsPath(configDir));
    decodeSecrets(*text, secrets);
  }
}

namespace {

// An exclusive lock on a file beside the store's files (secrets.lock,
// state.lock), released on destruction.
class FileLock {
 public:
  FileLock(std::string_view configDir, std::string_view name) {
    const std::string path = joinPath(configDir, name);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
      return;
    // Another process holding the lock for longer than a save takes is
    // stuck or hostile: the wait is bounded, and the save fails instead of
    // freezing the screen (a quit signal is heard right after).
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) ||
          std::chrono::steady_clock::now() >= deadline) {
        ::close(fd_);
        fd_ = -1;
        held_ = false;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // False when another process kept the lock past the patience.
  bool held() const { return held_; }
  ~FileLock() {
    if (fd_ >= 0)
      ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  static constexpr auto kLockPatience = std::chrono::seconds(2);
  int fd_ = -1;
  bool held_ = true;
};

constexpr std::string_view kStateLock = "state.lock";
constexpr std::string_view kSecretsLock = "secrets.lock";

// state.json, read again under the lock; nothing when there is none.
std::optional<SessionState> currentRecord(std::string_view configDir) {
  const auto text = readOwnFile(statePath(configDir));
  if (!text)
    return std::nullopt;
  SessionState current;
  decodeState(*text, current);
  return current;
}

Written writeLaunches(std::string_view configDir, const std::vector<SessionState>& launches) {
  return replaceFile(launchesPath(configDir), encodeLaunches(launches), 0644);
}

Written lockedOut(std::string_view name) {
  return Written::failed(std::string(name) + " is held by another process");
}

// Runs `write` under state.lock, in a configuration directory that can
// hold this user's files; says why not when it cannot.
template <typename Write>
Written underStateLock(std::string_view configDir, const Write& write) {
  if (auto problem = configDirProblem(configDir))
    return Written::failed(*problem);
  const FileLock lock(configDir, kStateLock);
  if (!lock.held())
    return lockedOut(kStateLock);
  return write();
}

// Takes these launches off launches.json (its lock held); the file is left
// as it is when it lists none of them.
Written dropListed(std::string_view configDir, const std::vector<SessionState>& gone) {
  std::vector<SessionState> launches = loadLaunches(configDir);
  const auto isGone = [&gone](const SessionState& s) {
    return std::any_of(gone.begin(), gone.end(),
                       [&s](const SessionState& g) { return sameLaunch(s, g); });
  };
  if (std::erase_if(launches, isGone) == 0)
    return {};
  return writeLaunches(configDir, launches);
}

}  // namespace

Written saveState(std::string_view configDir, const SessionState& session) {
  return underStateLock(
      configDir, [&] { return replaceFile(statePath(configDir), encodeState(session), 0644); });
}

Written recordLaunch(std::string_view configDir, const SessionState& launch,
                     const std::function<bool(const SessionState&)>& stillRuns) {
  return underStateLock(configDir, [&] {
    // The earlier launches go on being known: those listed, and the one that
    // state.json records (written before there was a list, or by hand).
    std::vector<SessionState> launches = loadLaunches(configDir);
    if (auto current = currentRecord(configDir); current && current->IsRunning) {
      const bool listed = std::any_of(launches.begin(), launches.end(), [&](const SessionState& s) {
        return sameLaunch(s, *current);
      });
      if (!listed)
        launches.push_back(*current);
    }
    std::erase_if(launches,
                  [&](const SessionState& s) { return sameLaunch(s, launch) || !stillRuns(s); });
    launches.push_back(launch);
    // The list first: a launch in it is found even when state.json then
    // cannot be written.
    const Written listed = writeLaunches(configDir, launches);
    const Written recorded = replaceFile(statePath(configDir), encodeState(launch), 0644);
    return recorded ? listed : recorded;
  });
}

Written forgetLaunch(std::string_view configDir, const SessionState& shown,
                     const SessionState& next) {
  return underStateLock(configDir, [&]() -> Written {
    if (Written listed = dropListed(configDir, {shown}); !listed)
      return listed;
    // Another instance may have recorded a newer launch since this one showed
    // its record, and that one stays.
    const auto current = currentRecord(configDir);
    if (!current || !sameLaunch(*current, shown))
      return {};
    return replaceFile(statePath(configDir), encodeState(next), 0644);
  });
}

Written forgetLaunches(std::string_view configDir, const std::vector<SessionState>& ended) {
  return underStateLock(configDir, [&] { return dropListed(configDir, ended); });
}

std::optional<bool> loadDurablePreference(std::string_view configDir) {
  if (configDirProblem(configDir))
    return std::nullopt;
  const auto text = readOwnFile(preferencesPath(configDir));
  return text ? decodeDurablePreference(*text) : std::nullopt;
}

Written saveDurablePreference(std::string_view configDir, bool durable) {
  return underStateLock(configDir, [&] {
    return replaceFile(preferencesPath(configDir), encodeDurablePreference(durable), 0644);
  });
}

Written saveSecrets(std::string_view configDir, const Secrets& secrets) {
  if (auto problem = configDirProblem(configDir))
    return Written::failed(*problem);
  // Whatever mode an older file had, keys are never readable by others.
  return replaceFile(secretsPath(configDir), encodeSecrets(secrets), 0600, {}, 0600);
}

namespace {

// Where a secrets file that cannot be taken as it stands is kept aside:
// a name beside it with the time, not yet taken.
std::string asideName(const std::string& path, std::int64_t now) {
  const std::string base = path + ".invalid-" + formatRfc3339({now, 0});
  std::string aside = base;
  struct stat st {};
  for (int n = 2; lstat(aside.c_str(), &st) == 0 && n < 100; ++n)
    aside = base + "." + std::to_string(n);
  return aside;
}

// Copies such a file aside, byte for byte, readable by its owner only.
Written keepAside(const std::string& path, std::string_view contents, std::int64_t now) {
  return replaceFile(asideName(path, now), contents, 0600, {}, 0600);
}

// A file too large to read is moved aside whole instead.
Written moveAside(const std::string& path, std::int64_t now) {
  if (::rename(path.c_str(), asideName(path, now).c_str()) != 0)
    return Written::failed("cannot keep secrets.json aside: " + std::string(std::strerror(errno)));
  return {};
}

// Reads the keys again under the key store's lock, lets `edit` change them
// and, when it did, replaces the file. A file that cannot be taken as it
// stands is kept aside before it is replaced; one too large to read is moved
// aside whole when `storing` (the new key is what counts) and refused
// otherwise (its keys cannot be told apart).
Written editSecrets(std::string_view configDir, std::int64_t now, bool storing,
                    const std::function<bool(Secrets&)>& edit) {
  if (auto problem = configDirProblem(configDir))
    return Written::failed(*problem);
  const FileLock lock(configDir, kSecretsLock);
  if (!lock.held())
    return lockedOut(kSecretsLock);
  const std::string path = secretsPath(configDir);
  Secrets secrets;
  std::optional<std::string> inexact;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    // Another user's file, a link or a file writable by others is never
    // read (its keys may be planted) nor written into.
    if (auto problem = foreignProblem(path, false))
      return Written::failed(*problem);
    errno = 0;
    auto text = readOwnFile(path);
    if (!text && errno == EFBIG) {
      if (!storing)
        return Written::failed("secrets.json is too large to be a keys file");
      if (Written aside = moveAside(path, now); !aside)
        return aside;
    } else if (!text) {
      return Written::failed("cannot read secrets.json: " + std::string(std::strerror(errno)));
    } else {
      SecretsFile file = readSecretsFile(*text);
      if (!file.exact)
        inexact = std::move(text);
      secrets = std::move(file.keys);
    }
  }
  if (!edit(secrets))
    return {};
  if (inexact) {
    if (Written aside = keepAside(path, *inexact, now); !aside)
      return aside;
  }
  return saveSecrets(configDir, secrets);
}

}  // namespace

Written storeKey(std::string_view configDir, const std::string& provider, const std::string& key,
                 std::int64_t now) {
  return editSecrets(configDir, now, true, [&](Secrets& secrets) {
    secrets[provider] = key;
    return true;
  });
}

Forgotten forgetKey(std::string_view configDir, const std::string& provider, std::int64_t now) {
  Forgotten forgotten;
  forgotten.written = editSecrets(configDir, now, false, [&](Secrets& secrets) {
    const auto entry = secrets.find(provider);
    if (entry == secrets.end())
      return false;
    forgotten.removed = std::move(entry->second);
    secrets.erase(entry);
    return true;
  });
  if (!forgotten.written)
    forgotten.removed.reset();
  return forgotten;
}

}  // namespace store
