// The key step: the form that each provider's API keys have, and the
// trimming that a submitted key gets before it is checked and stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wizard {

inline constexpr std::string_view kOpenAiKeyPrefix = "sk-";
inline constexpr std::string_view kAnthropicKeyPrefix = "sk-ant-";
inline constexpr std::string_view kOpenRouterKeyPrefix = "sk-or-v1-";
inline constexpr std::string_view kOpenRouterShortPrefix = "sk-or-";
inline constexpr std::string_view kGoogleKeyPrefix = "AIza";

// Removes Unicode White_Space at both ends; white space inside stays.
std::string trimWhiteSpace(std::string_view text);

// The message that refuses `key` for `providerId`, or nothing when the key
// has the provider's form. An empty key is refused for every provider.
std::optional<std::string> keyProblem(std::string_view providerId, std::string_view key);

}  // namespace wizard
