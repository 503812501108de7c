// Whole-file reads and writes for the store, and directory creation. A
// failed write says why in a short text that the screens can show; nothing
// here prints.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// Creates `path` and every missing parent with `mode` (less the umask).
bool makeDirectories(const std::string& path, mode_t mode);

// Writes all of `bytes` to `fd`, through short writes and interruptions;
// false on an error.
bool writeAll(int fd, std::string_view bytes);

// The contents of a regular file; nothing for a missing or unreadable file,
// a directory, or anything else that is not a regular file.
std::optional<std::string> readWholeFile(const std::string& path);

// Why the store must not use the file or directory at `path` (an existing
// one): a symbolic link (never followed), not of the kind expected, owned
// by another user, or writable by group or others. Nothing when it may.
std::optional<std::string> foreignProblem(const std::string& path, bool directory);

// The most bytes a file of the store holds: far beyond any real state or
// keys, so that a huge file cannot hold the start.
inline constexpr std::size_t kMaxOwnFileBytes = std::size_t{1} << 20;

// The contents of a file of this user's own (foreignProblem says nothing
// against it), read without following a symbolic link; nothing otherwise,
// also for a file of more than kMaxOwnFileBytes (errno EFBIG).
std::optional<std::string> readOwnFile(const std::string& path);

// Takes group and others' permissions off a regular file of this user's
// (a link is not followed); true when the file is now the owner's alone.
bool keepToOwner(const std::string& path);

// The outcome of a write: whether it succeeded, and if not, why.
struct Written {
  bool ok = true;
  std::string reason;
  explicit operator bool() const { return ok; }
  static Written failed(std::string why) { return {false, std::move(why)}; }
};

// Removes the temporary file of a replacement under way, if there is one.
// Async-signal-safe: for the path of a fatal signal.
void removeUnfinishedFile();

// Replaces the file at `path` with `contents` so that a reader sees either
// the old or the new contents, never a part: a temporary file in the same
// directory is written, synced and renamed over the target, and removed
// whenever the replacement fails. The file is this user's: a symbolic link
// in its place is not followed, and a file of another user or another kind
// is refused, never written into. An existing file keeps its mode (less
// write permission for group and others); a new one gets `createMode` less
// the umask. With `exactMode` the file gets exactly that mode. `onStep`,
// when given, hears where the replacement is, after each step.
enum class ReplaceStep { TempCreated, TempWritten, TempSynced, Renamed };
Written replaceFile(const std::string& path, std::string_view contents, mode_t createMode,
                    const std::function<void(ReplaceStep)>& onStep = {},
                    std::optional<mode_t> exactMode = std::nullopt);

}  // namespace store
