#include "store/store.hpp"

#include "store/files.hpp"
#include "store/json_decode.hpp"
#include "store/json_encode.hpp"
#include "store/paths.hpp"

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
  replaceFile(secretsPath(configDir), encodeSecrets(secrets), 0600);
}

}  // namespace store
