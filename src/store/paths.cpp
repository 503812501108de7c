/*
 * Works on the text of paths alone: nothing here touches the file system, so links are not
 * resolved and a result need not exist. joinPath puts a slash between its parts and leaves the
 * tidying to cleanPath; the functions naming the store's files and folders all go through it.
 */
#include "store/paths.hpp"

#include <vector>

namespace store {

std::string cleanPath(std::string_view path) {
  if (path.empty())
    return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The bound includes size(), so a trailing slash gives one last empty part, which is skipped.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos)
      end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      // "a/../../b" becomes "../b": the first ".." removes "a", the second finds nothing to remove
      // and is kept. "/../a" becomes "/a".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);  // a relative path keeps leading ".."
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty())
    return "";
  // Joining an empty first part would turn "state.json" into the rooted "/state.json".
  if (a.empty())
    return cleanPath(b);
  if (b.empty())
    return cleanPath(a);
  std::string joined(a);
  joined += '/';
  joined += b;
  return cleanPath(joined);
}

std::string configDirFromHome(std::string_view home) {
  return joinPath(home, ".tarnwick");
}

std::string statePath(std::string_view configDir) {
  return joinPath(configDir, "state.json");
}

std::string launchesPath(std::string_view configDir) {
  return joinPath(configDir, "launches.json");
}

std::string secretsPath(std::string_view configDir) {
  return joinPath(configDir, "secrets.json");
}

std::string preferencesPath(std::string_view configDir) {
  return joinPath(configDir, "preferences.json");
}

std::string tmuxSocketDir(std::string_view configDir) {
  return joinPath(configDir, "tmux");
}

}  // namespace store
