#include "wizard/credentials.hpp"

#include <algorithm>

#include "tui/utf8.hpp"
#include "wizard/steps.hpp"

namespace wizard {

namespace {

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

const std::string kKeyTooLongMessage = "Error: Keys are at most " + std::to_string(kKeyCharLimit) +
                                       " characters long; that text was not added.";

// A key of the right start but shorter than any real one: most often a
// paste cut short, which the agent would only refuse later.
std::string shortKeyMessage(const catalogue::Provider& provider, std::size_t length) {
  const catalogue::KeyForm& form = *provider.keyForm;
  return "Error: " + provider.Name + " keys have at least " + std::to_string(form.minLength) +
         " characters ('" + std::string(form.prefix) + "' and " +
         std::to_string(form.minLength - form.prefix.size()) + " more); this one has " +
         std::to_string(length) + ".";
}

// Enter submits the whole value: trimmed, checked, then stored and saved.
// A stored key taken as it was filled in is the stored text itself, byte for
// byte (the field cleans what it shows: tabs, control characters), and it
// is not written again: nothing changed, and another instance may have
// stored a newer key for the provider since this one read the file.
UpdateResult submit(Model m) {
  if (m.keyNotStored) {
    // Told that the key could not be stored: enter goes on with it.
    m.keyNotStored = false;
    m.credsValidMsg.clear();
    m.state = stateModel;
    m.cursor = 0;
    return {std::move(m), tui::Command::ClearScreen};
  }
  const auto stored = m.secrets.find(m.session.Provider);
  const bool untouched = m.replaceOnType && stored != m.secrets.end();
  const std::string key = untouched ? stored->second : trimWhiteSpace(m.textInput.value());
  if (auto problem = keyProblem(m.session.Provider, trimWhiteSpace(key))) {
    m.credsValidMsg = std::move(*problem);
    return {std::move(m), tui::Command::None};
  }
  m.credsValidMsg.clear();
  m.secrets[m.session.Provider] = key;
  m.state = stateModel;
  m.cursor = 0;
  if (untouched)
    return {std::move(m), tui::Command::ClearScreen};
  Reply reply(tui::Command::ClearScreen, {StoreKey{m.session.Provider, key}});
  return {std::move(m), std::move(reply)};
}

}  // namespace

Model keyNotSaved(Model m, std::string_view reason) {
  m.state = stateCredentials;
  m.keyNotStored = true;
  m.credsValidMsg =
      "Key not saved: " + std::string(reason) + ". It is used for this launch; enter goes on.";
  return m;
}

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
  const catalogue::Provider* provider = catalogue::findProvider(providerId);
  if (provider == nullptr || !provider->keyForm)
    return std::nullopt;
  const catalogue::KeyForm& form = *provider->keyForm;
  if (!form.startsAsForm(key))
    return form.message;
  if (key.size() < form.minLength)
    return shortKeyMessage(*provider, tui::toCodePoints(key).size());
  return std::nullopt;
}

std::string maskedKey(std::string_view providerId, std::string_view key) {
  constexpr std::size_t kMostShown = 4;
  constexpr std::size_t kOnlyStarsUpTo = 8;
  const std::u32string chars = tui::toCodePoints(key);
  if (chars.size() <= kOnlyStarsUpTo)
    return "****";
  std::string masked;
  std::size_t prefixLength = 0;
  const catalogue::Provider* provider = catalogue::findProvider(providerId);
  if (provider != nullptr && provider->keyForm && !provider->keyForm->prefix.empty() &&
      key.starts_with(provider->keyForm->prefix)) {
    // Prefixes are ASCII: as many characters as bytes.
    prefixLength = provider->keyForm->prefix.size();
    masked = std::string(provider->keyForm->prefix) + "…";
  }
  masked += "****";
  const std::size_t shown = std::min(kMostShown, (chars.size() - prefixLength) / 4);
  for (std::size_t i = chars.size() - shown; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    tui::appendUtf8(masked, control ? U'?' : c);
  }
  return masked;
}

UpdateResult updateCredentials(Model m, const tui::Key& key) {
  if (!key.paste && key.is(tui::keys::enter))
    return submit(std::move(m));
  // A stored key that the step opened with is over-written by the first
  // text typed or pasted, also after a cursor move or a deletion: the key
  // is hidden, and an edit of it cannot be seen to be one.
  tui::TextField field = m.textInput;
  const bool inserts = tui::TextField::inserts(key);
  if (m.storedKeyInField && inserts)
    field.reset();
  if (field.update(key) == tui::TextField::Edit::TooLong) {
    // Refused whole: the field, and the stored key in it, stay as they were.
    m.credsValidMsg = kKeyTooLongMessage;
    return {std::move(m), tui::Command::None};
  }
  if (field.codePoints() != m.textInput.codePoints() || field.cursor() != m.textInput.cursor()) {
    m.replaceOnType = false;
    m.keyNotStored = false;
  }
  if (inserts || field.codePoints().empty())
    m.storedKeyInField = false;
  m.textInput = std::move(field);
  return {std::move(m), tui::Command::None};
}

}  // namespace wizard
