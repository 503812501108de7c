// The real agents, pinned, installed once from npm into the build tree for
// the tests that launch them (offline, in a network namespace).
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

namespace testing_support {

inline constexpr const char* kAgentPackages =
    "@anthropic-ai/claude-code@2.1.347 @openai/codex@0.177.3 opencode-ai@1.19.5";

// Codex of half a year before the pinned one, still on many machines: it
// asks at every start whether to trust a folder it does not know.
inline constexpr const char* kOlderCodexPackage = "@openai/codex@0.140.0";

// Where pinned packages are installed: a cache of this machine's, shared by
// every clone and kept between runs (the agents' install takes about half a
// minute), one directory per set of pinned versions; the build tree when
// there is no home to keep a cache in.
inline std::filesystem::path packagesCache(std::string pins) {
  for (char& c : pins) {
    if (c == ' ' || c == '/')
      c = '_';
  }
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
    return std::filesystem::path(cache) / "tarnwick-test-agents" / pins;
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::filesystem::path(home) / ".cache" / "tarnwick-test-agents" / pins;
  return std::filesystem::path(TARNWICK_TEST_WORK_DIR) / "agents" / pins;
}

// The directory holding the programs `programs` of the pinned `packages`,
// or nothing (with the reason) when npm could not install them. Install
// scripts run: without them Claude Code and OpenCode have no binaries. Two
// test programs may ask at once: the install happens under a lock.
inline std::optional<std::filesystem::path> installPackages(
    const char* packages, std::initializer_list<const char*> programs, std::string& why) {
  const std::filesystem::path prefix = packagesCache(packages);
  const auto bin = prefix / "node_modules" / ".bin";
  auto installed = [&] {
    for (const char* program : programs) {
      if (!std::filesystem::exists(bin / program))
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
                              prefix.string() + "' " + packages + " > '" +
                              (prefix / "npm.log").string() + "' 2>&1";
  if (std::system(command.c_str()) != 0 || !installed()) {
    why = std::string("npm could not install ") + packages + " (see " +
          (prefix / "npm.log").string() + ")";
    return std::nullopt;
  }
  return bin;
}

inline std::optional<std::filesystem::path> installAgents(std::string& why) {
  return installPackages(kAgentPackages, {"claude", "codex", "opencode"}, why);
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
