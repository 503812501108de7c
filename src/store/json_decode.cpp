#include "store/json_decode.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>

#include "tui/text.hpp"
#include "tui/utf8.hpp"

namespace store {

namespace {

using json = nlohmann::json;

// The base of the SAX handlers here: every scalar is handed to `scalar`
// as a Value (a nested value's own content is the handler's to skip), and
// a malformed document stops the parse.
class ScalarEvents : public nlohmann::json_sax<json> {
 public:
  enum class Kind { Null, Bool, Integer, Unsigned, Float, String, Nested };
  struct Value {
    Kind kind = Kind::Nested;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    std::string text;
  };
  static Value of(Kind kind) {
    Value v;
    v.kind = kind;
    return v;
  }

  bool null() override { return scalar(of(Kind::Null)); }
  bool boolean(bool b) override {
    Value v = of(Kind::Bool);
    v.boolean = b;
    return scalar(v);
  }
  bool number_integer(number_integer_t n) override {
    Value v = of(Kind::Integer);
    v.integer = n;
    return scalar(v);
  }
  bool number_unsigned(number_unsigned_t n) override {
    Value v = of(Kind::Unsigned);
    v.unsignedInteger = n;
    return scalar(v);
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(of(Kind::Float)); }
  bool string(string_t& text) override {
    Value v = of(Kind::String);
    v.text = std::move(text);
    return scalar(v);
  }
  bool binary(binary_t&) override { return scalar(of(Kind::Nested)); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 protected:
  virtual bool scalar(const Value& value) = 0;
};

// A SAX handler that sees only the members of a top-level object: each
// member name, then its value if it is a scalar, or a marker that it was a
// nested object or array. Nested content is skipped.
class TopLevelMembers : public ScalarEvents {
 public:
  using Callback = std::function<void(const std::string& name, const Value& value)>;

  explicit TopLevelMembers(Callback onMember) : onMember_(std::move(onMember)) {}

  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (depth_ == 1)
      name_ = name;
    return true;
  }

 private:
  bool scalar(const Value& value) override {
    if (depth_ == 1 && inObject_)
      onMember_(name_, value);
    return true;
  }
  bool open() {
    if (depth_ == 0) {
      inObject_ = true;  // arrays at the top are filtered out before parsing
    } else if (depth_ == 1 && inObject_) {
      onMember_(name_, of(Kind::Nested));
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  Callback onMember_;
  std::string name_;
  int depth_ = 0;
  bool inObject_ = false;
};

// The document as nlohmann can take it, or nothing when it is malformed:
// invalid UTF-8 becomes U+FFFD first, and a byte-order mark is refused
// (the parser would skip it).
std::optional<std::string> wellFormed(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    return std::nullopt;
  std::string clean = replaceInvalidUtf8(text);
  if (!json::accept(clean))
    return std::nullopt;
  return clean;
}

bool isTopLevelObject(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{';
}

enum class StateField {
  None,
  IsRunning,
  Provider,
  Model,
  Agent,
  StartedAt,
  Pid,
  StartTicks,
  TmuxSession
};

// Exactly first, then without regard to letter case.
StateField fieldFor(std::string_view name) {
  static constexpr std::pair<std::string_view, StateField> kFields[] = {
      {"is_running", StateField::IsRunning},
      {"provider", StateField::Provider},
      {"model", StateField::Model},
      {"agent", StateField::Agent},
      {"started_at", StateField::StartedAt},
      {"pid", StateField::Pid},
      {"start_ticks", StateField::StartTicks},
      {"tmux_session", StateField::TmuxSession},
  };
  for (const auto& [key, field] : kFields) {
    if (key == name)
      return field;
  }
  for (const auto& [key, field] : kFields) {
    if (tui::equalAsciiFold(key, name))
      return field;
  }
  return StateField::None;
}

using Kind = ScalarEvents::Kind;

void applyText(const TopLevelMembers::Value& value, std::string& field) {
  if (value.kind == Kind::String)
    field = value.text;
}

void applyMember(SessionState& session, const std::string& name,
                 const TopLevelMembers::Value& value) {
  // null leaves a field as it is, like every value of the wrong type.
  switch (fieldFor(name)) {
    case StateField::IsRunning:
      if (value.kind == Kind::Bool)
        session.IsRunning = value.boolean;
      break;
    case StateField::Provider:
      applyText(value, session.Provider);
      break;
    case StateField::Model:
      applyText(value, session.Model);
      break;
    case StateField::Agent:
      applyText(value, session.Agent);
      break;
    case StateField::StartedAt:
      applyText(value, session.StartedAt);
      break;
    case StateField::Pid:
      if (value.kind == Kind::Integer) {
        session.PID = value.integer;
      } else if (value.kind == Kind::Unsigned &&
                 value.unsignedInteger <=
                     static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        session.PID = static_cast<std::int64_t>(value.unsignedInteger);
      }
      break;
    case StateField::StartTicks:
      if (value.kind == Kind::Unsigned)
        session.StartTicks = value.unsignedInteger;
      else if (value.kind == Kind::Integer && value.integer >= 0)
        session.StartTicks = static_cast<std::uint64_t>(value.integer);
      break;
    case StateField::TmuxSession:
      applyText(value, session.TmuxSession);
      break;
    case StateField::None:
      break;
  }
}

// A SAX handler that reads launches.json in its one pass: the entries of
// the top-level object's last "launches" array, each object's members
// applied in the document's order as state.json's are; what is nested
// inside an entry, and every other member, is passed over.
class LaunchesReader : public ScalarEvents {
 public:
  std::vector<SessionState> launches;

  bool start_object(std::size_t) override {
    ++depth_;
    if (depth_ == 1)
      topIsObject_ = true;
    else if (depth_ == 2)
      memberValue(false);
    else if (depth_ == 3 && inList_)
      entry_.emplace();
    return true;
  }
  bool end_object() override {
    if (depth_ == 3 && entry_) {
      entry_->IsRunning = true;
      launches.push_back(std::move(*entry_));
      entry_.reset();
    }
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    ++depth_;
    if (depth_ == 2)
      memberValue(true);
    return true;
  }
  bool end_array() override {
    if (depth_ == 2)
      inList_ = false;
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1)
      member_ = name;
    else if (depth_ == 3 && entry_)
      entryMember_ = name;
    return true;
  }

 private:
  // The value of a top-level member begins: a later "launches" stands in
  // for an earlier one, and only an array lists launches.
  void memberValue(bool array) {
    if (!topIsObject_ || member_ != "launches")
      return;
    launches.clear();
    inList_ = array;
  }
  bool scalar(const Value& value) override {
    if (depth_ == 1)
      memberValue(false);
    else if (depth_ == 3 && entry_)
      applyMember(*entry_, entryMember_, value);
    return true;
  }

  int depth_ = 0;  // containers open
  bool topIsObject_ = false;
  bool inList_ = false;  // inside the "launches" array
  std::string member_;
  std::string entryMember_;
  std::optional<SessionState> entry_;
};

}  // namespace

std::string replaceInvalidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const tui::DecodedChar c = tui::decodeUtf8(text, pos);
    if (c.valid) {
      out.append(text.substr(pos, c.length));
    } else {
      tui::appendUtf8(out, tui::kReplacementChar);
    }
    pos += c.length;
  }
  return out;
}

bool decodeState(std::string_view text, SessionState& session) {
  const auto document = wellFormed(text);
  if (!document)
    return false;
  if (!isTopLevelObject(*document))
    return true;  // not an object: nothing to take
  TopLevelMembers handler([&session](const std::string& name, const TopLevelMembers::Value& v) {
    applyMember(session, name, v);
  });
  json::sax_parse(*document, &handler);
  return true;
}

std::optional<std::vector<SessionState>> decodeLaunches(std::string_view text) {
  // Read in one pass: a document that turns out malformed gives nothing.
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    return std::nullopt;
  const std::string clean = replaceInvalidUtf8(text);
  LaunchesReader reader;
  if (!json::sax_parse(clean, &reader))
    return std::nullopt;
  return std::move(reader.launches);
}

std::optional<bool> decodeDurablePreference(std::string_view text) {
  const auto document = wellFormed(text);
  if (!document || !isTopLevelObject(*document))
    return std::nullopt;
  std::optional<bool> durable;
  TopLevelMembers handler([&durable](const std::string& name, const TopLevelMembers::Value& v) {
    if (name == "durable" && v.kind == Kind::Bool)
      durable = v.boolean;
  });
  json::sax_parse(*document, &handler);
  return durable;
}

bool decodeSecrets(std::string_view text, std::map<std::string, std::string>& secrets) {
  const auto document = wellFormed(text);
  if (!document)
    return false;
  if (!isTopLevelObject(*document))
    return true;
  TopLevelMembers handler([&secrets](const std::string& name, const TopLevelMembers::Value& v) {
    secrets[name] = v.kind == Kind::String ? v.text : std::string();
  });
  json::sax_parse(*document, &handler);
  return true;
}

SecretsFile readSecretsFile(std::string_view text) {
  SecretsFile out;
  const auto document = wellFormed(text);
  if (!document || !isTopLevelObject(*document))
    return out;
  const bool repaired = *document != text;
  out.exact = !repaired;
  TopLevelMembers handler([&out, repaired](const std::string& name,
                                           const TopLevelMembers::Value& v) {
    if (out.keys.contains(name))
      out.exact = false;
    // A string that may have been repaired is not carried over as a key.
    const bool whole =
        v.kind == Kind::String && !(repaired && v.text.find("\xEF\xBF\xBD") != std::string::npos);
    if (whole) {
      out.keys[name] = v.text;
    } else {
      out.keys.erase(name);
      out.exact = false;
    }
  });
  json::sax_parse(*document, &handler);
  return out;
}

}  // namespace store
