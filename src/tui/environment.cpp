/*
 * Takes a one-time copy of the process's variables and answers lookups from that copy, so a later
 * setenv in the process is not seen here.
 */
#include "tui/environment.hpp"

#include "tui/text.hpp"

extern char** environ;

namespace tui {

Environment Environment::fromProcess() {
  std::vector<std::string> entries;
  // `environ` itself can be null, as after glibc's clearenv(); the snapshot is then empty.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return Environment(std::move(entries));
}

std::optional<std::string_view> Environment::get(std::string_view name) const {
  for (const std::string& entry : entries_) {
    if (auto value = entryValue(entry, name))
      return value;
  }
  return std::nullopt;
}

std::string_view Environment::characterLocale() const {
  for (std::string_view name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const std::string_view locale = value(name); !locale.empty())
      return locale;
  }
  return {};
}

}  // namespace tui
