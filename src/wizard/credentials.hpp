// The key step: the form that each provider's API keys have, and the
// trimming that a submitted key gets before it is checked and stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalogue/catalogue.hpp"

namespace wizard {

// Removes Unicode White_Space at both ends; white space inside stays.
std::string trimWhiteSpace(std::string_view text);

// The message that refuses `key` for the provider with this id, or nothing
// when the key has the provider's form. An empty key is refused for every
// provider; a provider without a key form takes any other key.
std::optional<std::string> keyProblem(std::string_view providerId, std::string_view key);

}  // namespace wizard
