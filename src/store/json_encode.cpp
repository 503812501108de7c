/*
 * Builds by hand the JSON text of a session state, a list of launches, the durable choice and the
 * keys. Each encoder first renders its values as JSON, then passes them to object(), which quotes
 * the member names and lays out one member per line. All free text goes through jsonString(), so
 * quotes, control characters and invalid bytes cannot break the document. The text is returned
 * without a final newline.
 */
#include "store/json_encode.hpp"

#include <utility>
#include <vector>

#include "tui/utf8.hpp"

namespace store {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Only the names are escaped here: each value must already be JSON text, and a repeated name would
// be written twice.
std::string object(const std::vector<std::pair<std::string, std::string>>& members) {
  if (members.empty())
    return "{}";
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    out += "  ";
    out += jsonString(members[i].first);
    out += ": ";
    out += members[i].second;
    if (i + 1 < members.size())
      out += ',';
    out += '\n';
  }
  out += '}';
  return out;
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const tui::DecodedChar c = tui::decodeUtf8(text, pos);
    const char32_t cp = c.codePoint;
    if (!c.valid) {
      out += "\\ufffd";
    } else if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '\b') {
      out += "\\b";
    } else if (cp == '\f') {
      out += "\\f";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == '<' || cp == '>' || cp == '&') {
      out += "\\u00";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
    } else if (cp == 0x2028) {
      out += "\\u2028";
    } else if (cp == 0x2029) {
      out += "\\u2029";
    } else {
      out.append(text.substr(pos, c.length));
    }
    pos += c.length;
  }
  out += '"';
  return out;
}

std::string encodeState(const SessionState& s) {
  return object({
      {"is_running", s.IsRunning ? "true" : "false"},
      {"provider", jsonString(s.Provider)},
      {"model", jsonString(s.Model)},
      {"agent", jsonString(s.Agent)},
      {"started_at", jsonString(s.StartedAt)},
      {"pid", std::to_string(s.PID)},
  });
}

// is_running is left out, since decodeLaunches marks every entry as running.
std::string encodeLaunches(const std::vector<SessionState>& launches) {
  std::string list = "[";
  for (std::size_t i = 0; i < launches.size(); ++i) {
    const SessionState& s = launches[i];
    std::vector<std::pair<std::string, std::string>> members = {
        {"provider", jsonString(s.Provider)}, {"model", jsonString(s.Model)},
        {"agent", jsonString(s.Agent)},       {"started_at", jsonString(s.StartedAt)},
        {"pid", std::to_string(s.PID)},       {"start_ticks", std::to_string(s.StartTicks)},
    };
    // Only a launch in a session of its own says so: the others' entries
    // stay as they were.
    if (!s.TmuxSession.empty())
      members.emplace_back("tmux_session", jsonString(s.TmuxSession));
    std::string entry = object(members);
    // One level deeper: every line of the entry indented by four spaces.
    std::string indented = "\n    ";
    // jsonString escapes line breaks inside strings, so each newline found here is layout and the
    // indenting cannot alter a value.
    for (char c : entry)
      indented += c == '\n' ? std::string("\n    ") : std::string(1, c);
    // The last entry is followed by the closing bracket's indentation instead of a comma; an empty
    // list stays "[]".
    list += indented + (i + 1 < launches.size() ? "," : "\n  ");
  }
  list += "]";
  return object({{"launches", list}});
}

std::string encodeDurablePreference(bool durable) {
  return object({{"durable", durable ? "true" : "false"}});
}

// The map's order sorts the members by name, so equal maps give identical text.
std::string encodeSecrets(const std::map<std::string, std::string>& secrets) {
  std::vector<std::pair<std::string, std::string>> members;
  for (const auto& [provider, key] : secrets)
    members.emplace_back(provider, jsonString(key));
  return object(members);
}

}  // namespace store
