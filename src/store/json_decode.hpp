// Decoding of the two store files. The whole document is checked first and
// nothing is taken from a malformed one; members are then applied in
// document order, so a later duplicate wins and a wrong-typed member is
// skipped without undoing the ones before it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/session.hpp"

namespace store {

// Applies the members of a state.json document to `session`. Returns false
// when the document is malformed (and nothing was taken).
bool decodeState(std::string_view text, SessionState& session);

// The launches a launches.json document lists, each marked running; its
// entries are read as state.json documents are, and an entry that is no
// object is passed over. Nothing when the document is malformed.
std::optional<std::vector<SessionState>> decodeLaunches(std::string_view text);

// The remembered choice of a preferences.json document: whether an agent
// launch outlives its terminal ("durable", true or false). Nothing when the
// document is malformed or does not say.
std::optional<bool> decodeDurablePreference(std::string_view text);

// Reads a secrets.json document into `secrets`: every member becomes an
// entry, a value that is not a string an empty key text. Returns false when
// the document is malformed (and nothing was taken).
bool decodeSecrets(std::string_view text, std::map<std::string, std::string>& secrets);

// A secrets.json document as a save meets it: the members whose values are
// strings taken as they stand, and whether the document is exactly an
// object of such strings (no other value, no repair, no name twice).
struct SecretsFile {
  std::map<std::string, std::string> keys;
  bool exact = false;
};
SecretsFile readSecretsFile(std::string_view text);

// Replaces every byte sequence that is not UTF-8 by U+FFFD.
std::string replaceInvalidUtf8(std::string_view text);

}  // namespace store
