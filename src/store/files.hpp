// Whole-file reads and writes for the store, and directory creation. Every
// failure is a `false` or an empty result, never a message: the store is
// quiet by design.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// Creates `path` and every missing parent with `mode` (less the umask).
bool makeDirectories(const std::string& path, mode_t mode);

// The contents of a regular file; nothing for a missing or unreadable file,
// a directory, or anything else that is not a regular file.
std::optional<std::string> readWholeFile(const std::string& path);

// Replaces the file at `path` with `contents` so that a reader sees either
// the old or the new contents, never a part: a temporary file in the same
// directory is written, synced and renamed over the target. A symlink is
// followed and its target replaced. An existing file keeps its mode and
// owner; a new one gets `createMode` less the umask.
// With `exactMode` the file gets exactly that mode, whatever the old one
// was (the owner is still kept). `onStep`, when given, hears where the
// replacement is, after each step.
enum class ReplaceStep { TempCreated, TempWritten, TempSynced, Renamed };
bool replaceFile(const std::string& path, std::string_view contents, mode_t createMode,
                 const std::function<void(ReplaceStep)>& onStep = {},
                 std::optional<mode_t> exactMode = std::nullopt);

}  // namespace store
