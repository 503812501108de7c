// The real agents, pinned, installed once from npm into the build tree for
// the tests that launch them (offline, in a network namespace).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

inline constexpr const char* kAgentPackages =
    "@anthropic-ai/claude-code@2.1.347 @openai/codex@0.177.3 opencode-ai@1.19.5";

// The directory holding `claude`, `codex` and `opencode`, or nothing (with
// the reason) when npm could not install them. Install scripts run: without
// them Claude Code and OpenCode have no binaries.
inline std::optional<std::filesystem::path> installAgents(std::string& why) {
  const std::filesystem::path prefix = std::filesystem::path(TARNWICK_TEST_WORK_DIR) / "agents";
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
