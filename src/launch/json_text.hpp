// Edits of a JSON document in place, as text: the document is checked
// whole, the values an edit touches are found by their spans, and the
// edit replaces or inserts text there. Every other byte (members, their
// order, numbers, escapes, the file's own indentation) stays as it was.
// Pure: no I/O.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launch::json {

enum class Kind { Object, Array, String, Number, True, False, Null };

// A value's place in the text: [begin, end).
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  Kind kind = Kind::Null;
};

// The document's one value, when the whole text is JSON (white space
// around it allowed, nesting at most 1,000 deep); nothing otherwise.
std::optional<Span> parseDocument(std::string_view text);

// The value the text begins with, found without checking the text: the
// lookups below take it as well, so that a file that needs no edit is read
// once, fast. A text is checked (parseDocument) before it is edited.
std::optional<Span> uncheckedRoot(std::string_view text);

struct Member {
  std::string name;  // decoded
  std::size_t nameBegin = 0;
  Span value;
};

// The members of an object, and the elements of an array, in their order;
// in a text not checked, never past its end.
std::vector<Member> members(std::string_view text, const Span& object);
std::vector<Span> elements(std::string_view text, const Span& array);

// The members of an object, and in the same pass the last member named
// `name` of its last member named `inner`, when that is an object.
struct Members {
  std::vector<Member> members;
  std::optional<Member> within;
};
Members membersAndOneWithin(std::string_view text, const Span& object, std::string_view inner,
                            std::string_view name);

// The last member of that name (the one a reader takes), or nothing.
std::optional<Member> findMember(std::string_view text, const Span& object, std::string_view name);

// A string value's text, decoded.
std::string decodeString(std::string_view text, const Span& string);

// A string as JSON writes it, quotes included.
std::string quoted(std::string_view value);

// Whether a value is one JavaScript takes as false: null, false, 0, "".
bool isFalsy(std::string_view text, const Span& value);

// A replacement of [begin, end) by `text`.
struct Splice {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
};

// The splice that sets a member of `object` to `value` (JSON text written
// at the top level, its lines indented to where it goes): the value
// replaced where the member is, else a member added at the end, written
// the way the object's first member is (its line break and indentation,
// the space after its colon).
Splice setMember(std::string_view text, const Span& object, std::string_view name,
                 std::string_view value);

// The splice that adds `value` at the end of `array`, the same way.
Splice appendElement(std::string_view text, const Span& array, std::string_view value);

// The text with the splices made; they do not overlap.
std::string applySplices(std::string_view text, std::vector<Splice> splices);

}  // namespace launch::json
