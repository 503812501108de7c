// The workspace store: the configuration directory ~/.tarnwick with the
// last launched session (state.json) and the API keys by provider
// (secrets.json). Loading and saving are silent: a missing or undecodable
// file leaves the defaults, a failed write is ignored.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "store/session.hpp"

namespace store {

using Secrets = std::map<std::string, std::string>;

// The configuration directory for `home`, created with its parents (0755).
std::string openConfigDir(std::string_view home);

// Applies state.json to `session`; false when there was no file to read.
bool loadState(std::string_view configDir, SessionState& session);
void loadSecrets(std::string_view configDir, Secrets& secrets);

void saveState(std::string_view configDir, const SessionState& session);
void saveSecrets(std::string_view configDir, const Secrets& secrets);

// Stores one provider's key and keeps every other key in the file: under
// an exclusive lock (secrets.lock beside it) the file is read again, this
// entry set and the file replaced atomically with mode 0600. A file that
// exists but cannot be read or decoded is first kept aside whole as
// secrets.json.invalid-<UTC time> (mode 0600), never lost. `now` names it.
void storeKey(std::string_view configDir, const std::string& provider, const std::string& key,
              std::int64_t now);

}  // namespace store
