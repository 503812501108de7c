// Claude Code's adapter. Through OpenRouter it gets its token, an empty key
// and OpenRouter's Anthropic-compatible endpoint. Before every launch its
// files are prepared so that its first start goes straight to work:
// ~/.claude/settings.json gets the permission mode, ~/.claude.json marks
// onboarding done, picks a theme when there is none, approves the tail of
// the key in use and answers the folder question for a trusted folder.
// The edits are pure functions of a file's text; every other member stays
// byte for byte where it was, and a file that is not a JSON object is left.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace launch {

// What ~/.claude.json is to say.
struct ClaudeState {
  std::string keyTail;           // approved once; empty: none
  std::string trustedFolder;     // its folder question answered; empty: none
  bool lightBackground = false;  // the theme when none is set: light, else dark
};

// The new text of ~/.claude/settings.json (nothing: no file, or an empty
// one), or nothing when it stays as it is.
std::optional<std::string> editedSettings(std::optional<std::string_view> current);

// The new text of ~/.claude.json (nothing: no file), or nothing when it
// stays as it is: it says all that already, or it is not an object.
std::optional<std::string> editedState(std::optional<std::string_view> current,
                                       const ClaudeState& want);

}  // namespace launch
