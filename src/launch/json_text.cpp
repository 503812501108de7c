/*
 * Reads JSON as spans of bytes over the caller's text and works out edits as splices, so that
 * whatever is not edited keeps its exact spelling. There are two ways of reading: parseDocument
 * checks the whole grammar with Reader, while the lookups walk the text with skipString and
 * skipValue, which only look for where things end. setMember and appendElement build on those
 * lookups and return a Splice without touching the text. applySplices then makes the new text from
 * splices that were all computed against the same old one.
 */
#include "launch/json_text.hpp"

#include <algorithm>
#include <cstring>

#include "tui/utf8.hpp"

namespace launch::json {

namespace {

// Bounds the recursion of Reader, and with it the stack a deeply nested text can use. The root is
// depth 0, so a value at depth 1000 is still read and one at 1001 refuses the document.
constexpr int kMaxDepth = 1000;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The -1 for anything but a hex digit is what Reader refuses an escape by; hex4 turns it into 0
// instead.
int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The kind of the value that starts at `at`, by its first byte.
Kind kindAt(std::string_view text, std::size_t at) {
  switch (at < text.size() ? text[at] : '\0') {
    case '{':
      return Kind::Object;
    case '[':
      return Kind::Array;
    case '"':
      return Kind::String;
    case 't':
      return Kind::True;
    case 'f':
      return Kind::False;
    case 'n':
      return Kind::Null;
    // Any other byte lands here, and so does the end of the text. Reader's number() then refuses
    // what is no number; in unchecked text the kind says no more than what the value is not.
    default:
      return Kind::Number;
  }
}

// A checking reader over the text from a position: each value it reads
// leaves `at` just after it.
class Reader {
 public:
  Reader(std::string_view text, std::size_t at) : text_(text), at_(at) {}

  std::size_t at() const { return at_; }

  void skipSpace() {
    while (at_ < text_.size() && isSpace(text_[at_]))
      ++at_;
  }

  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }

  // A value starting here (no white space before it).
  std::optional<Span> value(int depth) {
    // The end of the text is no value, which is also how an empty document is refused.
    if (at_ >= text_.size() || depth > kMaxDepth)
      return std::nullopt;
    const std::size_t begin = at_;
    const Kind kind = kindAt(text_, at_);
    bool ok = false;
    switch (kind) {
      case Kind::Object:
        ok = object(depth);
        break;
      case Kind::Array:
        ok = array(depth);
        break;
      case Kind::String:
        ok = string();
        break;
      case Kind::True:
        ok = word("true");
        break;
      case Kind::False:
        ok = word("false");
        break;
      case Kind::Null:
        ok = word("null");
        break;
      case Kind::Number:
        ok = number();
        break;
    }
    if (!ok)
      return std::nullopt;
    return Span{begin, at_, kind};
  }

  // Only checks; decodeString does the decoding. Bytes from 0x80 up pass without a look at whether
  // they form valid UTF-8.
  bool string() {
    if (!take('"'))
      return false;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      // JSON wants control characters escaped, a raw line break among them. indented() can
      // therefore take every line break in a checked value for layout.
      if (c < 0x20)
        return false;
      if (c != '\\') {
        ++at_;
        continue;
      }
      if (++at_ >= text_.size())
        return false;
      // Consumes the byte after the backslash here, so that an escaped quote does not end the
      // string on the next round.
      const char e = text_[at_++];
      if (e == 'u') {
        // Four hex digits are all that is asked. Whether surrogates come in pairs is left to
        // decodeString.
        for (int i = 0; i < 4; ++i, ++at_) {
          if (at_ >= text_.size() || hexValue(text_[at_]) < 0)
            return false;
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }

 private:
  bool object(int depth) {
    ++at_;  // {
    skipSpace();
    if (take('}'))
      return true;
    // After a comma the loop wants another name, so {"a":1,} fails in string() at the closing
    // brace.
    while (true) {
      skipSpace();
      if (!string())
        return false;
      skipSpace();
      if (!take(':'))
        return false;
      skipSpace();
      if (!value(depth + 1))
        return false;
      skipSpace();
      if (take('}'))
        return true;
      if (!take(','))
        return false;
    }
  }

  bool array(int depth) {
    ++at_;  // [
    skipSpace();
    if (take(']'))
      return true;
    while (true) {
      skipSpace();
      // For [1,] the closing bracket is read as a number and fails there, which refuses the
      // trailing comma.
      if (!value(depth + 1))
        return false;
      skipSpace();
      if (take(']'))
        return true;
      if (!take(','))
        return false;
    }
  }

  // Compares just the letters of the word. In "truex" it stops before the x, which the caller then
  // refuses because it expects a comma, a closing bracket or the end.
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w)
      return false;
    at_ += w.size();
    return true;
  }

  bool digits() {
    const std::size_t begin = at_;
    while (at_ < text_.size() && isDigit(text_[at_]))
      ++at_;
    return at_ > begin;
  }

  bool number() {
    take('-');
    // For 01 this takes the 0 and leaves the 1 to the caller, which finds no separator there and
    // refuses the text.
    if (take('0')) {
      // no digits may follow a leading zero
    } else if (!digits()) {
      return false;
    }
    // A point needs at least one digit after it: 1. is refused, 1.0 is not.
    if (take('.') && !digits())
      return false;
    if (take('e') || take('E')) {
      // Takes one sign at most, so 1e+-2 fails at the digits.
      if (!take('+'))
        take('-');
      if (!digits())
        return false;
    }
    return true;
  }

  std::string_view text_;
  std::size_t at_;
};

// The caller makes sure that four bytes follow `at`; they are not checked here. "00e9" gives 233,
// and a byte that is no hex digit counts as 0.
unsigned hex4(std::string_view text, std::size_t at) {
  unsigned v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v = v * 16 + static_cast<unsigned>(std::max(0, hexValue(text[at + i])));
  return v;
}

// The white space that a line begins with, for the line holding `at`.
std::string_view lineIndent(std::string_view text, std::size_t at) {
  const std::size_t newline = text.rfind('\n', at);
  const std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
  std::size_t end = start;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t'))
    ++end;
  return text.substr(start, end - start);
}

// What follows the last line break of a separator: the indentation it sets.
std::string_view indentOf(std::string_view separator) {
  const std::size_t newline = separator.rfind('\n');
  // An object written on one line has no line break in its separator, so the later lines of a
  // value added to it get no extra indentation.
  return newline == std::string_view::npos ? std::string_view() : separator.substr(newline + 1);
}

// A value written at the top level, its later lines moved to `indent`.
std::string indented(std::string_view value, std::string_view indent) {
  // The first line gets no indentation, because it goes on the line where the name or the
  // separator already stands.
  std::string out;
  for (const char c : value) {
    out += c;
    if (c == '\n')
      out += indent;
  }
  return out;
}

// An empty object or array written with one entry, pretty as JSON.stringify
// with two spaces writes it.
std::string withOneEntry(std::string_view text, const Span& container, std::string_view entry) {
  // Taken from the line the container begins on: with two spaces there, the entry stands at four
  // and the closing bracket at two.
  const std::string indent(lineIndent(text, container.begin));
  const char open = container.kind == Kind::Object ? '{' : '[';
  const char close = container.kind == Kind::Object ? '}' : ']';
  return std::string(1, open) + "\n" + indent + "  " + indented(entry, indent + "  ") + "\n" +
         indent + close;
}

// Past the string that starts at `at` (its opening quote), unchecked: the
// next quote with an even run of backslashes before it.
std::size_t skipString(std::string_view text, std::size_t at) {
  std::size_t from = at + 1;
  while (from < text.size()) {
    const void* found = std::memchr(text.data() + from, '"', text.size() - from);
    if (found == nullptr)
      return text.size();
    const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    std::size_t backslashes = 0;
    // The count stops at the first byte after the opening quote. For "a\"b" the quote at offset 3
    // has one backslash before it and is passed over; the one at 5 has none, and the result is 6.
    while (quote - backslashes > at + 1 && text[quote - backslashes - 1] == '\\')
      ++backslashes;
    if (backslashes % 2 == 0)
      return quote + 1;
    from = quote + 1;
  }
  return text.size();
}

// Past the value that starts at `at`, unchecked: the lookups below run on
// the text before it is checked (a file that needs no edit is read once,
// fast), and never past its end whatever it holds.
std::size_t skipValue(std::string_view text, std::size_t at) {
  if (at >= text.size())
    return text.size();
  const char first = text[at];
  if (first == '"')
    return skipString(text, at);
  // A number or word ends at white space, a comma or a closing bracket. When `at` already stands
  // on one of these the result is `at` itself, so a caller that loops has to step on by itself.
  if (first != '{' && first != '[') {
    while (at < text.size() && !isSpace(text[at]) && text[at] != ',' && text[at] != '}' &&
           text[at] != ']')
      ++at;
    return at;
  }
  // One counter serves braces and brackets alike; whether they match in kind is for Reader to say.
  // Strings are jumped over whole, so a brace inside one does not count.
  int depth = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      at = skipString(text, at);
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0)
        return at + 1;
    }
    ++at;
  }
  return text.size();
}

Span spanAt(std::string_view text, std::size_t at) {
  return {at, skipValue(text, at), kindAt(text, at)};
}

void skipSpace(std::string_view text, std::size_t& at) {
  while (at < text.size() && isSpace(text[at]))
    ++at;
}

// Walks the members of an object: `each(nameBegin, nameEnd, valueBegin)`
// returns where the value ends. Returns where the walk stopped: the closing
// brace of an object that is whole.
template <typename Each>
std::size_t walkMembers(std::string_view text, const Span& object, const Each& each) {
  std::size_t at = object.begin + 1;
  const std::size_t end = std::min(object.end, text.size());
  skipSpace(text, at);
  while (at < end && text[at] == '"') {
    const std::size_t nameBegin = at;
    at = skipString(text, at);
    const std::size_t nameEnd = at;
    skipSpace(text, at);
    // The colon, like the comma below, is passed when it is there and not missed when it is not,
    // since this text may be unchecked.
    if (at < end && text[at] == ':')
      ++at;
    skipSpace(text, at);
    // Moves at least one byte on even when the value is empty, as in {"a":}, or the walk could
    // stand still. At the end of a text cut short this can give a position one past it, so callers
    // compare the result with the size before they read there.
    at = std::max(each(nameBegin, nameEnd, at), at + 1);
    skipSpace(text, at);
    if (at < end && text[at] == ',')
      ++at;
    skipSpace(text, at);
  }
  return at;
}

// Calls `each(nameBegin, nameEnd, value)` for every member of an object,
// in order.
template <typename Each>
void forMembers(std::string_view text, const Span& object, const Each& each) {
  walkMembers(text, object, [&](std::size_t nameBegin, std::size_t nameEnd, std::size_t at) {
    const Span value = spanAt(text, at);
    each(nameBegin, nameEnd, value);
    return value.end;
  });
}

bool nameIs(std::string_view text, std::size_t nameBegin, std::size_t nameEnd,
            std::string_view name) {
  // A name without escapes is its own text: compared without decoding.
  const std::string_view raw = text.substr(nameBegin + 1, nameEnd - nameBegin - 2);
  return raw.find('\\') == std::string_view::npos
             ? raw == name
             : decodeString(text, {nameBegin, nameEnd, Kind::String}) == name;
}

}  // namespace

std::optional<Span> parseDocument(std::string_view text) {
  Reader reader(text, 0);
  reader.skipSpace();
  const std::optional<Span> root = reader.value(0);
  if (!root)
    return std::nullopt;
  reader.skipSpace();
  // Anything but white space after the value refuses the document, as in {} x.
  if (reader.at() != text.size())
    return std::nullopt;
  return root;
}

std::optional<Span> uncheckedRoot(std::string_view text) {
  std::size_t at = 0;
  skipSpace(text, at);
  if (at >= text.size())
    return std::nullopt;
  // The one value of a document ends where its text does.
  std::size_t end = text.size();
  while (end > at && isSpace(text[end - 1]))
    --end;
  return Span{at, end, kindAt(text, at)};
}

// Duplicate names are all kept, in the order of the text; setMember relies on that order to find
// the last.
std::vector<Member> members(std::string_view text, const Span& object) {
  std::vector<Member> out;
  forMembers(text, object, [&](std::size_t nameBegin, std::size_t nameEnd, const Span& value) {
    out.push_back({decodeString(text, {nameBegin, nameEnd, Kind::String}), nameBegin, value});
  });
  return out;
}

// Gives what members() gives and, from the same walk, the member `name` of the object called
// `inner`. That saves scanning a large inner object twice.
Members membersAndOneWithin(std::string_view text, const Span& object, std::string_view inner,
                            std::string_view name) {
  Members out;
  walkMembers(text, object, [&](std::size_t nameBegin, std::size_t nameEnd, std::size_t at) {
    Span value;
    if (at < text.size() && text[at] == '{' && nameIs(text, nameBegin, nameEnd, inner)) {
      // Walked for `name` on the way, rather than skipped and walked again.
      out.within.reset();
      // Where the inner object ends is not known yet, so its walk is bounded by the text and finds
      // the closing brace itself.
      const std::size_t close =
          walkMembers(text, {at, text.size(), Kind::Object},
                      [&](std::size_t innerBegin, std::size_t innerEnd, std::size_t innerAt) {
                        const Span innerValue = spanAt(text, innerAt);
                        // Overwritten at each match, so the last of several members with this name
                        // is the one reported.
                        if (nameIs(text, innerBegin, innerEnd, name))
                          out.within = Member{std::string(name), innerBegin, innerValue};
                        return innerValue.end;
                      });
      // When the walk did not stop at a closing brace the object is broken or cut short, and its
      // span then takes in the rest of the text, which ends the outer walk as well.
      value = {at, close < text.size() && text[close] == '}' ? close + 1 : text.size(),
               Kind::Object};
    } else {
      value = spanAt(text, at);
    }
    out.members.push_back(
        {decodeString(text, {nameBegin, nameEnd, Kind::String}), nameBegin, value});
    return value.end;
  });
  return out;
}

std::vector<Span> elements(std::string_view text, const Span& array) {
  std::vector<Span> out;
  std::size_t at = array.begin + 1;
  const std::size_t end = std::min(array.end, text.size());
  skipSpace(text, at);
  while (at < end && text[at] != ']') {
    const Span value = spanAt(text, at);
    out.push_back(value);
    // An empty element, as before the comma in [,1], has a span of no length; the step of one byte
    // keeps the loop moving.
    at = std::max(value.end, at + 1);
    skipSpace(text, at);
    if (at < end && text[at] == ',')
      ++at;
    skipSpace(text, at);
  }
  return out;
}

std::optional<Member> findMember(std::string_view text, const Span& object, std::string_view name) {
  std::optional<Member> found;
  // Goes through all members rather than stopping at the first match: of duplicates the last one
  // counts, as it does for JSON.parse.
  forMembers(text, object, [&](std::size_t nameBegin, std::size_t nameEnd, const Span& value) {
    if (nameIs(text, nameBegin, nameEnd, name))
      found = Member{std::string(name), nameBegin, value};
  });
  return found;
}

// The span includes both quotes, so the loop starts after the first and stops before the last. An
// escape is read up to its last byte, and the loop's own step moves past that.
std::string decodeString(std::string_view text, const Span& string) {
  std::string out;
  for (std::size_t i = string.begin + 1; i + 1 < string.end; ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    const char e = text[++i];
    switch (e) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        if (i + 4 >= string.end)
          return out;  // cut short: only an unchecked text can be
        unsigned cp = hex4(text, i + 1);
        i += 4;
        // `i` stands on the last digit of the first escape, so the second takes i+1 to i+6, and
        // all of it must lie before the end of the string.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 6 < string.end && text[i + 1] == '\\' &&
            text[i + 2] == 'u') {
          const unsigned low = hex4(text, i + 3);
          // Only a low surrogate completes the pair. Anything else is left where it is and decoded
          // by itself on the next round.
          if (low >= 0xDC00 && low < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        // A surrogate left alone is no character: the replacement one.
        tui::appendUtf8(out, static_cast<char32_t>(cp));
        break;
      }
      default:  // " \ /
        out += e;
        break;
    }
  }
  return out;
}

std::string quoted(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : value) {
    // Compared unsigned: where char is signed, a UTF-8 byte such as 0xC3 is negative and would
    // pass for a control character below.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Follows JavaScript's idea of a false value, so an array or object counts as true even when it is
// empty.
bool isFalsy(std::string_view text, const Span& value) {
  switch (value.kind) {
    case Kind::Null:
    case Kind::False:
      return true;
    case Kind::String:
      // Two bytes are the quotes alone, an empty string.
      return value.end - value.begin == 2;
    case Kind::Number: {
      // Zero whatever its spelling: -0, 0.00, 0e7.
      const std::string_view n = text.substr(value.begin, value.end - value.begin);
      // The exponent cannot make a zero mantissa anything else, so it is cut off first. 0e7 leaves
      // "0" and is zero; 0.5 leaves a 5 and is not.
      const std::string_view mantissa = n.substr(0, n.find_first_of("eE"));
      return mantissa.find_first_not_of("-0.") == std::string_view::npos;
    }
    default:
      return false;
  }
}

Splice setMember(std::string_view text, const Span& object, std::string_view name,
                 std::string_view value) {
  const std::vector<Member> all = members(text, object);
  // Searched from the back, so that of duplicate names the one that counts for readers is changed.
  const auto found =
      std::find_if(all.rbegin(), all.rend(), [name](const Member& m) { return m.name == name; });
  if (found != all.rend()) {
    // Covers the old value alone; the name, the colon and the space around them stay as they were.
    return {found->value.begin, found->value.end,
            indented(value, lineIndent(text, found->nameBegin))};
  }
  if (all.empty())
    return {object.begin, object.end,
            withOneEntry(text, object, quoted(name) + ": " + std::string(value))};
  const Member& first = all.front();
  // The white space before the first name and the colon's own spacing are copied, so the new
  // member looks like its neighbours. In an object whose first line break is followed by two
  // spaces, "b" goes in as a comma, that line break, two spaces, then "b": 2.
  const std::string_view separator =
      text.substr(object.begin + 1, first.nameBegin - object.begin - 1);
  const std::size_t nameEnd = skipString(text, first.nameBegin);
  const std::string_view colon = text.substr(nameEnd, first.value.begin - nameEnd);
  // Right behind the last value, with nothing removed: the white space before the closing brace
  // then follows the new member.
  const std::size_t at = all.back().value.end;
  return {at, at,
          "," + std::string(separator) + quoted(name) + std::string(colon) +
              indented(value, indentOf(separator))};
}

// Adds the value without looking whether the array already holds it; that is for the caller to
// find out.
Splice appendElement(std::string_view text, const Span& array, std::string_view value) {
  const std::vector<Span> all = elements(text, array);
  if (all.empty())
    return {array.begin, array.end, withOneEntry(text, array, value)};
  const std::string_view separator =
      text.substr(array.begin + 1, all.front().begin - array.begin - 1);
  const std::size_t at = all.back().end;
  return {at, at, "," + std::string(separator) + indented(value, indentOf(separator))};
}

std::string applySplices(std::string_view text, std::vector<Splice> splices) {
  // Every splice counts its offsets in the old text, so they are applied in one pass from the
  // front. They must not overlap, as the gap s.begin - at is unsigned, and two insertions at the
  // same place come out in no settled order.
  std::sort(splices.begin(), splices.end(),
            [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const Splice& s : splices) {
    // Copies what lies between two splices. On "abcd", replacing offsets 1 to 2 by X and inserting
    // Y at 3 gives "a", X, "c", Y, and the append after the loop adds "d".
    out.append(text.substr(at, s.begin - at));
    out += s.text;
    at = s.end;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace launch::json
