// The options that answer about the stored API keys without the screens:
// --keys lists which providers hold one (masked), --forget removes one.
// The texts are composed from facts gathered at the edge, so that they are
// plain functions; listKeys and forgetKey do the reading and the writing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tui/environment.hpp"

namespace cli {

// What a command prints and the status it ends with.
struct Answer {
  int status = 0;
  std::string out;
  std::string err;
};

// What --keys reports on: secrets.json as found, nothing changed on disk.
struct KeysFacts {
  std::string path;     // secrets.json
  bool exists = false;  // there is a file to read
  mode_t mode = 0;      // its permission bits
  bool exact = true;    // an object of strings taken as they stand
  std::map<std::string, std::string> keys;
  // The managed providers' key variables, and whether each is set.
  std::map<std::string, bool, std::less<>> variablesSet;
};

// The report: a line per provider of the catalogue with a stored key, in
// the catalogue's order (its name, the masked key, whether the key step
// takes it today); the file and its mode, with a warning when group or others can read it; each
// managed provider's variable, set or not. One line when no key is stored.
std::string keysReport(const KeysFacts& facts);

// The provider a --forget argument names: its id or its name, in any case.
std::optional<std::string> providerNamed(std::string_view argument);

Answer listKeys(const tui::Environment& env);
Answer forgetKey(const tui::Environment& env, std::string_view provider, std::int64_t now);

}  // namespace cli
