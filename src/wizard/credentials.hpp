// The key step: the form that each provider's API keys have, the trimming
// that a submitted key gets before it is checked and stored, and the
// masked form that names a stored key without showing it.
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

// A key as it may be shown: the provider's prefix when the key begins with
// it, stars, and the last characters (four, fewer for a short key, at most
// a quarter of what follows the prefix). A key of eight characters or
// fewer is only stars; a control character shows as "?".
std::string maskedKey(std::string_view providerId, std::string_view key);

}  // namespace wizard
