// Model route names: the model argument each agent receives, from the
// session's provider and the model name as the catalogue spells it. Pure
// text functions; every test is on bytes and case-sensitive.
#pragma once

#include <string>
#include <string_view>

namespace launch {

// Adds the vendor prefix of OpenRouter's naming where the name shows the
// vendor (gemini, gpt, deepseek, kimi, qwen); the first family that matches
// decides.
std::string openRouterModelName(std::string_view modelName);

// The model argument for "claude", "opencode" and "codex".
std::string agentModelName(std::string_view agentID, std::string_view providerID,
                           std::string_view modelName);

}  // namespace launch
