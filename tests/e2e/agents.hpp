// The real agents, pinned, installed once from npm into the build tree for
// the tests that launch them (offline, in a network namespace).
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

inline constexpr const char* kAgentPackages =
    "@anthropic-ai/claude-code@2.1.347 @openai/codex@0.177.3 opencode-ai@1.19.5";

// Where the pinned agents are installed: a cache of this machine's, shared
// by every clone and kept between runs (the install takes about half a
// minute), one directory per set of pinned versions; the build tree when
// there is no home to keep a cache in.
inline std::filesystem::path agentsCache() {
  std::string pins = kAgentPackages;
  for (char& c : pins) {
    if (c == ' ' || c == '/')
      c = '_';
  }
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
    return std::filesystem::path(cache) / "tarnwick-test-agents" / pins;
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::filesystem::path(home) / ".cache" / "tarnwick-test-agents" / pins;
  return std::filesystem::path(TARNWICK_TEST_WORK_DIR) / "agents";
}

// The directory holding `claude`, `codex` and `opencode`, or nothing (with
// the reason) when npm could not install them. Install scripts run: without
// them Claude Code and OpenCode have no binaries. Two test programs may ask
// at once: the install happens under a lock.
inline std::optional<std::filesystem::path> installAgents(std::string& why) {
  const std::filesystem::path prefix = agentsCache();
  const auto bin = prefix / "node_modules" / ".bin";
  auto installed = [&] {
    for (const char* agent : {"claude", "codex", "opencode"}) {
      if (!std::filesystem::exists(bin / agent))
        return false;
    }
    return true;
  };
  if (installed())
    return bin;
  std::filesystem::create_directories(prefix);
  const int lock = open((prefix / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock >= 0)
    flock(lock, LOCK_EX);
  struct Unlock {
    int fd;
    ~Unlock() {
      if (fd >= 0)
        close(fd);
    }
  } unlock{lock};
  if (installed())
    return bin;
  const std::string command = "npm install --no-audit --no-fund --foreground-scripts --prefix '" +
                              prefix.string() + "' " + kAgentPackages + " > '" +
                              (prefix / "npm.log").string() + "' 2>&1";
  if (std::system(command.c_str()) != 0 || !installed()) {
    why = std::string("npm could not install ") + kAgentPackages + " (see " +
          (prefix / "npm.log").string() + ")";
    return std::nullopt;
  }
  return bin;
}

// The agents for a test that launches them in a network namespace, or
// nothing with the reason to skip it: root, then npm.
inline std::optional<std::filesystem::path> agentsForNamespaceTest(std::string& why) {
  if (geteuid() != 0) {
    why = "a network namespace needs root";
    return std::nullopt;
  }
  return installAgents(why);
}

}  // namespace testing_support
