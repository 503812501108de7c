// The folder a launch works in (the program's working directory, which the
// shell and the agent inherit), how the screens show it, and whether it is
// the user's alone: only such a folder may be trusted for an agent on the
// user's behalf. Looking at the disk is kept to `currentWorkFolder`; the
// rule itself is a plain function of what was looked at.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace store {

enum class FolderTrust {
  Trusted,    // the user's own, writable by nobody else, below the home or beside it
  HoldsHome,  // the home directory itself, or a folder that holds it ("/" among them)
  Shared,     // another user's, or one that others can change (itself or a folder above)
  Unknown,    // it could not be looked at
};

// What the rule needs of one folder.
struct FolderStat {
  uid_t owner = 0;
  mode_t mode = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

// Looks at one absolute path; nothing when it cannot be looked at.
using FolderLookup = std::function<std::optional<FolderStat>(const std::string& path)>;

// Whether `folder` may be trusted for `user`. Both paths absolute and
// resolved (no links, no "." or ".."). Trust reaches every folder below the
// one trusted, and a folder's name reaches whoever may replace it: so the
// home and what holds it never qualify (by path, and by device and inode:
// the home bind-mounted at a second path is the home), the folder must be the user's and
// writable by nobody else, and every folder above it must belong to the
// user or root and be writable by nobody else unless it is sticky (as /tmp
// is: there nobody but the owner can rename or remove what is in it).
FolderTrust folderTrust(std::string_view folder, std::string_view home, uid_t user,
                        const FolderLookup& look);

// The folder as the screens show it: the home directory as "~".
std::string shownFolder(std::string_view folder, std::string_view home);

struct WorkFolder {
  std::string path;   // resolved; empty when the working directory is gone
  std::string shown;  // as the screens show it
  FolderTrust trust = FolderTrust::Unknown;
  bool operator==(const WorkFolder&) const = default;
};

// The program's working directory and the rule for it, against `home` (as
// homeDirectory gives it; resolved here).
WorkFolder currentWorkFolder(std::string_view home);

}  // namespace store
