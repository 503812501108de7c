// Paths of the workspace store: lexical joining and cleaning, the
// configuration directory under HOME and the files in it.
#pragma once

#include <string>
#include <string_view>

namespace store {

// Joins with one "/" and cleans lexically: repeated separators become one,
// "." elements go, ".." removes the element before it, a trailing separator
// goes. Empty parts are left out; nothing at all gives the empty text.
std::string joinPath(std::string_view a, std::string_view b);
std::string cleanPath(std::string_view path);

// HOME joined with ".tarnwick"; a relative ".tarnwick" when HOME is empty.
std::string configDirFromHome(std::string_view home);

std::string statePath(std::string_view configDir);
std::string launchesPath(std::string_view configDir);
std::string secretsPath(std::string_view configDir);
std::string preferencesPath(std::string_view configDir);
// The folder of the program's own tmux servers' sockets (mode 0700).
std::string tmuxSocketDir(std::string_view configDir);

}  // namespace store
