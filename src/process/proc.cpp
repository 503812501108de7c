#include "process/proc.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "store/files.hpp"
#include "tui/text.hpp"

namespace process {

namespace {

std::optional<std::int64_t> bootTime() {
  const auto text = store::readWholeFile("/proc/stat");
  if (!text)
    return std::nullopt;
  const std::size_t at = text->find("\nbtime ");
  if (at == std::string::npos)
    return std::nullopt;
  return std::strtoll(text->c_str() + at + 7, nullptr, 10);
}

}  // namespace

std::optional<ProcStat> readProcStat(pid_t pid) {
  const auto text = store::readWholeFile("/proc/" + std::to_string(pid) + "/stat");
  if (!text)
    return std::nullopt;
  // The command name is in parentheses and may hold spaces or ')': the
  // fields after it start past the last ')'.
  const std::size_t close = text->rfind(')');
  if (close == std::string::npos || close + 2 >= text->size())
    return std::nullopt;
  const char* p = text->c_str() + close + 2;
  ProcStat out{};
  out.state = *p;
  char* end = nullptr;
  // Fields from the state on: state(3) ppid(4) ... starttime(22).
  const char* field = p;
  for (int index = 3; index < 22; ++index) {
    field = std::strchr(field, ' ');
    if (field == nullptr)
      return std::nullopt;
    ++field;
    if (index == 3)
      out.parent = static_cast<pid_t>(std::strtol(field, &end, 10));
  }
  out.startTicks = std::strtoull(field, &end, 10);
  return out;
}

std::optional<std::int64_t> processStartTime(pid_t pid) {
  const auto stat = readProcStat(pid);
  const auto boot = bootTime();
  const long ticks = sysconf(_SC_CLK_TCK);
  if (!stat || !boot || ticks <= 0)
    return std::nullopt;
  return *boot + static_cast<std::int64_t>(stat->startTicks / ticks);
}

std::optional<uid_t> processUser(pid_t pid) {
  const auto text = store::readWholeFile("/proc/" + std::to_string(pid) + "/status");
  if (!text)
    return std::nullopt;
  // "Uid:" then the real, effective, saved and file-system ids, tab apart.
  const std::size_t line = text->find("\nUid:");
  if (line == std::string::npos)
    return std::nullopt;
  const char* cursor = text->c_str() + line + 5;
  char* end = nullptr;
  std::strtoul(cursor, &end, 10);  // the real user
  if (end == cursor)
    return std::nullopt;
  cursor = end;
  const unsigned long effective = std::strtoul(cursor, &end, 10);
  if (end == cursor)
    return std::nullopt;
  return static_cast<uid_t>(effective);
}

std::optional<std::string> environmentValue(pid_t pid, std::string_view name) {
  const auto text = store::readWholeFile("/proc/" + std::to_string(pid) + "/environ");
  if (!text)
    return std::nullopt;
  // NAME=value entries, each ended by a NUL byte.
  for (std::string_view entry : tui::split(*text, '\0')) {
    if (auto value = tui::entryValue(entry, name))
      return std::string(*value);
  }
  return std::nullopt;
}

std::string processName(pid_t pid) {
  std::string name = store::readWholeFile("/proc/" + std::to_string(pid) + "/comm").value_or("");
  if (!name.empty() && name.back() == '\n')
    name.pop_back();
  return name;
}

std::vector<std::string> socketPaths(pid_t pid) {
  // The inodes of the process's sockets: each descriptor links to
  // "socket:[<inode>]".
  std::vector<std::string> inodes;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* dir = opendir(fds.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      char target[64];
      const std::string link = fds + "/" + entry->d_name;
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      const std::string_view text(target, n > 0 ? static_cast<std::size_t>(n) : 0);
      if (text.starts_with("socket:[") && text.ends_with("]"))
        inodes.emplace_back(text.substr(8, text.size() - 9));
    }
    closedir(dir);
  }
  const std::string table = store::readWholeFile("/proc/net/unix").value_or("");
  std::vector<std::string> paths;
  for (const std::string& path : socketTablePaths(table, inodes)) {
    if (path.starts_with("@"))
      continue;  // an abstract socket: no path on the disk
    if (path.starts_with("/")) {
      paths.push_back(path);
      continue;
    }
    // A path bound relative to the server's working folder.
    char cwd[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
    const ssize_t n = readlink(link.c_str(), cwd, sizeof cwd - 1);
    if (n > 0 && cwd[0] == '/')
      paths.push_back(std::string(cwd, static_cast<std::size_t>(n)) + "/" + path);
  }
  return paths;
}

std::vector<std::string> socketTablePaths(std::string_view table,
                                          const std::vector<std::string>& inodes) {
  // "Num RefCount Protocol Flags Type St Inode Path", one socket a line; the
  // path, when there is one, is the whole rest of the line after the inode
  // (it may hold spaces), and a path with a line break goes on to the next
  // line, which does not begin as a row does ("<hex>: ").
  const auto isRow = [](std::string_view line) {
    const std::size_t colon = line.find(": ");
    return colon != std::string_view::npos && colon > 0 &&
           line.substr(0, colon).find_first_not_of("0123456789abcdefABCDEF") ==
               std::string_view::npos;
  };
  std::vector<std::string> paths;
  std::string* open = nullptr;  // the path a continuation line belongs to
  for (std::string_view line : tui::split(table, '\n')) {
    if (!isRow(line)) {
      // The table's last line break leaves an empty line: no part of a path.
      if (open != nullptr && !line.empty())
        *open += "\n" + std::string(line);
      continue;
    }
    open = nullptr;
    // Seven fields, each after its run of spaces, then one space and the path.
    std::size_t at = 0;
    std::string_view inode;
    bool whole = true;
    for (int field = 0; field < 7; ++field) {
      while (at < line.size() && line[at] == ' ')
        ++at;
      const std::size_t end = std::min(line.find(' ', at), line.size());
      if (at == end) {
        whole = false;
        break;
      }
      if (field == 6)
        inode = line.substr(at, end - at);
      at = end;
    }
    if (!whole || at + 1 >= line.size() || line[at] != ' ')
      continue;  // no path: an unnamed socket
    if (std::find(inodes.begin(), inodes.end(), inode) == inodes.end())
      continue;
    paths.emplace_back(line.substr(at + 1));
    open = &paths.back();
  }
  return paths;
}

bool isAncestor(pid_t ancestor, pid_t pid) {
  for (int depth = 0; depth < 4096 && pid > 1; ++depth) {
    const auto stat = readProcStat(pid);
    if (!stat)
      return false;
    pid = stat->parent;
    if (pid == ancestor)
      return true;
  }
  return false;
}

std::vector<pid_t> processIds() {
  std::vector<pid_t> out;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      char* end = nullptr;
      const long id = std::strtol(entry->d_name, &end, 10);
      if (id > 0 && *end == '\0')
        out.push_back(static_cast<pid_t>(id));
    }
    closedir(proc);
  }
  return out;
}

}  // namespace process
