// Encoding of the two store files in their fixed layout: the braces on
// lines of their own, one member per line indented by two spaces, no line
// end after the closing brace, {} for an empty object.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/session.hpp"

namespace store {

std::string encodeState(const SessionState& session);
// launches.json: every launch that may still run, each with its start in
// clock ticks, in a "launches" array (the running flag is left out: every
// launch listed was running when it was listed).
std::string encodeLaunches(const std::vector<SessionState>& launches);

// preferences.json: the remembered choice whether agent launches outlive
// their terminal.
std::string encodeDurablePreference(bool durable);
// Members in ascending byte order of their names.
std::string encodeSecrets(const std::map<std::string, std::string>& secrets);

// A JSON string with the escapes the files use: \" \\ \b \f \n \r \t,
// \u00xx for other controls, < > & U+2028 U+2029 as \u escapes, and
// \ufffd for bytes that are not UTF-8.
std::string jsonString(std::string_view text);

}  // namespace store
