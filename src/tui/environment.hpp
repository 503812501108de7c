// A snapshot of a process environment as its NAME=value entries, in order.
// Terminal pieces read colour and locale variables from it, and the launch
// composes the environment it hands on from it; nothing here writes to the
// process's own environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tui {

class Environment {
 public:
  Environment() = default;
  explicit Environment(std::vector<std::string> entries) : entries_(std::move(entries)) {}

  // The environment of this process, as `environ` holds it.
  static Environment fromProcess();

  // The value of the first entry with this name; nullopt when it is unset.
  std::optional<std::string_view> get(std::string_view name) const;
  // The value, or the empty text when unset.
  std::string_view value(std::string_view name) const { return get(name).value_or(""); }
  bool isSetNonEmpty(std::string_view name) const { return !value(name).empty(); }
  // The locale that applies to characters: LC_ALL, else LC_CTYPE, else
  // LANG, the first one set and not empty; empty when none is.
  std::string_view characterLocale() const;

  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

}  // namespace tui
