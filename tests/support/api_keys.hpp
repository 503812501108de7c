// API keys for tests, as long as real ones: the key step refuses a key
// shorter than its provider's shortest real key, so a test key is its
// start (the prefix and whatever tells it apart) filled out with digits.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// At least as long as every provider's shortest key (Anthropic's, 108).
inline constexpr std::size_t kFullKeyLength = 108;

// `start` filled out to `length` characters (nothing added to a longer one).
inline std::string sizedKey(std::string_view start, std::size_t length) {
  std::string key(start);
  for (std::size_t i = key.size(); i < length; ++i)
    key += static_cast<char>('0' + i % 10);
  return key;
}

// A key that no provider refuses for its length.
inline std::string fullKey(std::string_view start) {
  return sizedKey(start, kFullKeyLength);
}

}  // namespace testing_support
