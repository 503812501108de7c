// Claude Code's adapter. Its preconfiguration, run by the launched shell
// before the agent or the interactive shell: its settings file, and a node
// script that marks onboarding done, picks a theme and approves the tail of
// the key in use. Both pieces are fixed texts; the key tail reaches the
// script only through TARNWICK_KEY_TAIL in its environment. Through
// OpenRouter it gets its token, an empty key and OpenRouter's
// Anthropic-compatible endpoint.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "launch/launch_plan.hpp"
#include "tui/environment.hpp"

namespace launch {

// The last 20 bytes of the key of a provider that offers Claude Code, the
// direct ones first, then in catalogue order: the stored Anthropic key, else
// the stored OpenRouter key, else (managed provider only: a key from the
// environment counts for the session's provider alone) TARNWICK_LLM_KEY;
// empty when none of them is longer than 20 bytes.
std::string keyTail(const std::map<std::string, std::string>& secrets, std::string_view providerID,
                    const tui::Environment& env);

// mkdir ~/.claude, then settings.json with the permission mode.
std::string claudeSettings();

// node -e with the onboarding script; with the approval steps when a key
// tail is known, and with the answer to the folder question when the
// launch's folder is trusted. The variables the script reads are unset
// after it.
std::string onboardingBypass(bool withKeyApproval, bool withFolderTrust = false);

}  // namespace launch
