/*
 * Decides how far the working directory can be trusted and how it is displayed. The current
 * directory and the home are resolved first, because the rule and the "~" form both compare paths
 * as plain text. The rule then reads owners, modes and inodes through a lookup passed in, so it
 * can run without a disk.
 */
#include "store/work_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace store {

namespace {

// Whether `path` lies strictly below `folder`.
bool isBelow(std::string_view path, std::string_view folder) {
  // "/" already ends in the separator, so the general test below would look for a second one.
  if (folder == "/")
    return path.size() > 1 && path.front() == '/';
  // The separator test keeps /home/annex from counting as below /home/ann.
  return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
         path[folder.size()] == '/';
}

// The parent of "/" is "/" itself, so the upward walks must stop there themselves.
std::string parentOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string_view::npos ? "/" : std::string(path.substr(0, slash));
}

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

}  // namespace

FolderTrust folderTrust(std::string_view folder, std::string_view home, uid_t user,
                        const FolderLookup& look) {
  if (folder.empty() || folder.front() != '/')
    return FolderTrust::Unknown;
  if (folder == "/" || folder == home || isBelow(home, folder))
    return FolderTrust::HoldsHome;
  const std::optional<FolderStat> self = look(std::string(folder));
  if (!self)
    return FolderTrust::Unknown;
  // The home, or a folder that holds it, under another name (a bind mount).
  if (!home.empty() && home.front() == '/') {
    // An ancestor of the home that cannot be looked at is skipped, and the walk goes on to "/".
    for (std::string at(home);; at = parentOf(at)) {
      const std::optional<FolderStat> st = look(at);
      if (st && st->device == self->device && st->inode == self->inode)
        return FolderTrust::HoldsHome;
      if (at == "/")
        break;
    }
  }
  // The sticky bit does not help here: others could still add files to the folder itself.
  if (self->owner != user || (self->mode & kWritableByOthers) != 0)
    return FolderTrust::Shared;
  for (std::string above = parentOf(folder);; above = parentOf(above)) {
    const std::optional<FolderStat> st = look(above);
    if (!st)
      return FolderTrust::Unknown;
    if (st->owner != user && st->owner != 0)
      return FolderTrust::Shared;
    // A root-owned /tmp with mode 1777 passes as a parent; with mode 0777 it would not.
    if ((st->mode & kWritableByOthers) != 0 && (st->mode & S_ISVTX) == 0)
      return FolderTrust::Shared;
    if (above == "/")
      return FolderTrust::Trusted;
  }
}

std::string shownFolder(std::string_view folder, std::string_view home) {
  // With "/" as home, cutting the prefix would show /srv as "~srv".
  if (home.empty() || home == "/")
    return std::string(folder);
  if (folder == home)
    return "~";
  if (isBelow(folder, home))
    return "~" + std::string(folder.substr(home.size()));
  return std::string(folder);
}

WorkFolder currentWorkFolder(std::string_view home) {
  std::error_code error;
  WorkFolder out;
  out.path = std::filesystem::current_path(error).string();
  if (error)
    return {};
  std::string resolvedHome(home);
  if (!home.empty()) {
    const std::filesystem::path canonical = std::filesystem::canonical(resolvedHome, error);
    if (!error)
      resolvedHome = canonical.string();
  }
  // Using lstat, a path that is itself a link is no directory and counts as not looked at.
  out.trust = folderTrust(out.path, resolvedHome, geteuid(),
                          [](const std::string& path) -> std::optional<FolderStat> {
                            struct stat st {};
                            if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                              return std::nullopt;
                            return FolderStat{st.st_uid, st.st_mode, st.st_dev, st.st_ino};
                          });
  out.shown = shownFolder(out.path, resolvedHome);
  return out;
}

}  // namespace store
