/*
 * Joins the settings' PATH prefix and the inherited PATH into one ordered directory list and looks
 * each agent's command up in it. pathStatement writes the same order as shell text, so a change of
 * order in one must be made in the other. Nothing is kept between calls: missingAgents builds the
 * list afresh and tests files on the disk.
 */
#include "launch/search_path.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tui/text.hpp"

namespace launch {

namespace {

// The directories of a PATH text; empty entries left out.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> out;
  for (std::string_view dir : tui::split(path, ':')) {
    if (!dir.empty())
      out.emplace_back(dir);
  }
  return out;
}

}  // namespace

std::string pathStatement(std::string_view prefix) {
  std::string quoted;
  for (char c : prefix) {
    if (c == '"' || c == '\\' || c == '$' || c == '`')
      quoted += '\\';
    quoted += c;
  }
  // Without this case an empty prefix would give ":/usr/bin", whose leading empty entry means the
  // working directory.
  if (quoted.empty())
    return "export PATH=\"$PATH\";";
  return "export PATH=\"" + quoted + "${PATH:+:$PATH}\";";
}

std::vector<std::string> launchSearchPath(const tui::Environment& env,
                                          const LaunchSettings& settings) {
  std::vector<std::string> dirs = splitPath(settings.pathPrefix);
  const std::string_view inherited = env.value("PATH");
  for (std::string& dir : splitPath(inherited.empty() ? kDefaultPath : inherited))
    dirs.push_back(std::move(dir));
  return dirs;
}

bool isRunnableFile(const std::string& path) {
  // stat follows links, so a link to a program counts; the regular-file test keeps out
  // directories, whose execute bit means search.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::vector<catalogue::AgentId> missingAgents(const tui::Environment& env,
                                              const LaunchSettings& settings) {
  const std::vector<std::string> dirs = launchSearchPath(env, settings);
  auto found = [&dirs](std::string_view command) {
    return std::any_of(dirs.begin(), dirs.end(), [command](const std::string& dir) {
      return isRunnableFile(dir + "/" + std::string(command));
    });
  };
  std::vector<catalogue::AgentId> missing;
  for (const catalogue::AgentInfo& agent : catalogue::agents()) {
    // An agent without a command line is not reported, and front() needs a non-empty list.
    if (!agent.commandLine.empty() && !found(agent.commandLine.front()))
      missing.push_back(agent.kind);
  }
  return missing;
}

}  // namespace launch
