// Claude Code's adapter. Its preconfiguration, run by the launched shell
// before the agent or the interactive shell: its settings file, and a node
// script that marks onboarding done, picks a theme and approves the tail of
// the key in use. Both pieces are fixed texts; the key tail reaches the
// script only through TARNWICK_KEY_TAIL in its environment. Through
// OpenRouter it gets its token, an empty key and OpenRouter's
// Anthropic-compatible endpoint.
#pragma once

#include <string>
#include <string_view>

#include "launch/launch_plan.hpp"
#include "tui/environment.hpp"

namespace launch {

// mkdir ~/.claude, then settings.json with the permission mode.
std::string claudeSettings();

// node -e with the onboarding script; it approves a key tail and answers
// the folder question only when the launch hands it TARNWICK_KEY_TAIL and
// TARNWICK_TRUST_FOLDER. The variables the script reads are unset after it.
std::string onboardingBypass();

}  // namespace launch
