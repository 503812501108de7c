/*
 * Settles which shell stands for the user and which one runs POSIX command text. The first comes
 * from SHELL or the settings, the second from the shell's program name alone, held against a fixed
 * list. defaultShell is handed its test of what can run as a function, so it looks at no file
 * itself.
 */
#include "launch/shell_choice.hpp"

#include <algorithm>
#include <iterator>

namespace launch {

namespace {

constexpr std::string_view kDefaultShell = "/usr/bin/zsh";
// What runs the command text when the user's shell is no POSIX shell.
constexpr std::string_view kPosixShell = "/bin/sh";
// The shells that run POSIX command text, by the name of their program.
constexpr std::string_view kPosixShells[] = {"sh",   "bash", "zsh",   "dash", "ksh",  "ksh93",
                                             "mksh", "lksh", "pdksh", "ash",  "yash", "posh"};

}  // namespace

std::string defaultShell(const std::function<bool(const std::string&)>& canRun,
                         std::string_view loginShell) {
  if (canRun(std::string(kDefaultShell)))
    return std::string(kDefaultShell);
  // A login shell that is not an absolute path is passed over before canRun is asked.
  if (!loginShell.empty() && loginShell.front() == '/' && canRun(std::string(loginShell)))
    return std::string(loginShell);
  return std::string(kPosixShell);
}

std::string userShell(const tui::Environment& env, const LaunchSettings& settings) {
  const std::string_view shell = env.value("SHELL");
  if (!shell.empty())
    return std::string(shell);
  return settings.defaultShell.empty() ? std::string(kDefaultShell) : settings.defaultShell;
}

std::string commandShell(std::string_view userShell) {
  const std::size_t slash = userShell.rfind('/');
  // "/usr/bin/fish" gives "fish", which is not listed, so /bin/sh is returned; "/bin/bash" gives
  // "bash" and is returned with its full path.
  const std::string_view name =
      slash == std::string_view::npos ? userShell : userShell.substr(slash + 1);
  const bool posix =
      std::find(std::begin(kPosixShells), std::end(kPosixShells), name) != std::end(kPosixShells);
  return std::string(posix ? userShell : kPosixShell);
}

}  // namespace launch
