#include "wizard/credentials.hpp"

#include "tui/utf8.hpp"
#include "wizard/steps.hpp"

namespace wizard {

namespace {

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Enter submits the whole value: trimmed, checked, then stored and saved.
UpdateResult submit(Model m) {
  const std::string key = trimWhiteSpace(m.textInput.value());
  if (auto problem = keyProblem(m.session.Provider, key)) {
    m.credsValidMsg = std::move(*problem);
    return {std::move(m), tui::Command::None};
  }
  m.credsValidMsg.clear();
  m.secrets[m.session.Provider] = key;
  saveSecrets(m);
  m.state = stateModel;
  m.cursor = 0;
  return {std::move(m), tui::Command::ClearScreen};
}

}  // namespace

std::string trimWhiteSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const tui::DecodedChar c = tui::decodeUtf8(text, begin);
    if (!c.valid || !isWhiteSpace(c.codePoint))
      break;
    begin += c.length;
  }
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const tui::DecodedChar c = tui::decodeUtf8(text, pos);
    pos += c.length;
    if (!c.valid || !isWhiteSpace(c.codePoint))
      end = pos;
  }
  return std::string(text.substr(begin, end - begin));
}

std::optional<std::string> keyProblem(std::string_view providerId, std::string_view key) {
  if (key.empty())
    return "Error: Key cannot be empty.";
  if (providerId == "openrouter") {
    if (startsWith(key, kAnthropicKeyPrefix) || !startsWith(key, kOpenRouterKeyPrefix)) {
      return "Error: OpenRouter keys usually start with '" + std::string(kOpenRouterKeyPrefix) +
             "'";
    }
  } else if (providerId == "anthropic") {
    if (!startsWith(key, kAnthropicKeyPrefix)) {
      return "Error: Anthropic keys must start with '" + std::string(kAnthropicKeyPrefix) + "'";
    }
  } else if (providerId == "openai") {
    if (!startsWith(key, kOpenAiKeyPrefix) || startsWith(key, kOpenRouterShortPrefix) ||
        startsWith(key, kAnthropicKeyPrefix)) {
      return "Error: Invalid OpenAI key format";
    }
  } else if (providerId == "gemini") {
    if (!startsWith(key, kGoogleKeyPrefix)) {
      return "Error: Gemini keys usually start with '" + std::string(kGoogleKeyPrefix) + "'";
    }
  }
  return std::nullopt;
}

UpdateResult updateCredentials(Model m, const tui::Key& key) {
  if (key.name() == "enter")
    return submit(std::move(m));
  m.textInput.update(key);
  return {std::move(m), tui::Command::None};
}

}  // namespace wizard
