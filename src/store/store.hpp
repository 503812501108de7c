// The workspace store: the configuration directory ~/.tarnwick with the
// last launched session (state.json), every launch that may still run
// (launches.json) and the API keys by provider (secrets.json). Loading is quiet: a missing,
// undecodable or foreign file leaves the defaults. A save says whether it succeeded and why not,
// for the screens to tell. The directory and its files are used only when they are this user's own
// and writable by nobody else.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/files.hpp"
#include "store/session.hpp"

namespace store {

using Secrets = std::map<std::string, std::string>;

// This user's line of a user database text in the /etc/passwd form: the
// home directory and the login shell as they stand there.
struct UserEntry {
  std::string home;
  std::string shell;
};
std::optional<UserEntry> findUser(std::string_view passwd, uid_t uid);

// The home directory: HOME when it is an absolute path, else this user's
// entry in /etc/passwd (read directly: the program is linked statically
// and loads no user-database modules); empty when neither has one.
std::string homeDirectory(std::string_view homeVariable);

// Whether `home` exists and belongs to another user (root run with a
// user's HOME, as `sudo -E` or `su` without `-` leave it): nothing is
// created or replaced there.
bool isAnothersHome(std::string_view home);

// The configuration directory for `home`, created with its parents (0755)
// unless the home is another user's; empty for an empty home.
std::string openConfigDir(std::string_view home);

// Why the configuration directory cannot hold this user's files: there is
// none, or it is a link, another user's or writable by others. Nothing
// when it can.
std::optional<std::string> configDirProblem(std::string_view configDir);

// Applies state.json to `session`; false when there was no file to read.
bool loadState(std::string_view configDir, SessionState& session);
// Loads the keys; a secrets file that group or others could read is made
// the owner's alone.
void loadSecrets(std::string_view configDir, Secrets& secrets);

// The launches that launches.json lists (every launch this program made
// that was running when it was listed, the one state.json records among
// them); empty when there is no such file or it cannot be read.
std::vector<SessionState> loadLaunches(std::string_view configDir);

// Writes state.json under a lock (state.lock beside it).
Written saveState(std::string_view configDir, const SessionState& session);

// Records a launch under the lock: state.json becomes `launch`, and
// launches.json lists it after the earlier launches (state.json's earlier
// record among them) that `stillRuns` keeps. A launch listed but not
// recorded in state.json is still found by the next start.
Written recordLaunch(std::string_view configDir, const SessionState& launch,
                     const std::function<bool(const SessionState&)>& stillRuns);

// Forgets the launch `shown` (same process id and start time), read again
// under the lock: launches.json lists it no more, and while state.json still
// records it, state.json becomes `next`. A record of a newer launch is left
// as it is (and that is no failure).
Written forgetLaunch(std::string_view configDir, const SessionState& shown,
                     const SessionState& next);
Written saveSecrets(std::string_view configDir, const Secrets& secrets);

// Takes these launches (same process id and start time) off launches.json,
// under the lock; state.json is left as it is.
Written forgetLaunches(std::string_view configDir, const std::vector<SessionState>& ended);

// Whether agent launches outlive their terminal, as the user last chose on
// the confirmation (preferences.json); nothing when never chosen.
std::optional<bool> loadDurablePreference(std::string_view configDir);
Written saveDurablePreference(std::string_view configDir, bool durable);

// Stores one provider's key and keeps every other key in the file: under
// an exclusive lock (secrets.lock beside it) the file is read again, this
// entry set and the file replaced atomically with mode 0600. A file that is
// not an object of strings taken as they stand (undecodable, another JSON
// value, a member that is no string, invalid UTF-8, a name twice) is first
// copied aside byte for byte as secrets.json.invalid-<UTC time> (mode
// 0600), and only its string members are carried over: nothing is lost.
// `now` names the copy. Says why when the key could not be stored.
Written storeKey(std::string_view configDir, const std::string& provider, const std::string& key,
                 std::int64_t now);

// Removes one provider's key the same way: every other key kept as it was,
// the file never written when it holds no key for the provider. `removed`
// is the key taken off; nothing when there was none or it could not be.
struct Forgotten {
  Written written;
  std::optional<std::string> removed;
};
Forgotten forgetKey(std::string_view configDir, const std::string& provider, std::int64_t now);

}  // namespace store
