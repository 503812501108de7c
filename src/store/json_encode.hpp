// Encoding of the two store files in their fixed layout: the braces on
// lines of their own, one member per line indented by two spaces, no line
// end after the closing brace, {} for an empty object.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "store/session.hpp"

namespace store {

std::string encodeState(const SessionState& session);
// launch.json: the recorded launch's id, start time and start ticks.
std::string encodeLaunch(const SessionState& session);
// Members in ascending byte order of their names.
std::string encodeSecrets(const std::map<std::string, std::string>& secrets);

// A JSON string with the escapes the files use: \" \\ \b \f \n \r \t,
// \u00xx for other controls, < > & U+2028 U+2029 as \u escapes, and
// \ufffd for bytes that are not UTF-8.
std::string jsonString(std::string_view text);

}  // namespace store
