// Text for the shell: quoted words and printed lines. Whatever they are
// given stays text; none of it can turn into shell syntax.
#pragma once

#include <string>
#include <string_view>

namespace launch {

// A text quoted for the shell as one word.
std::string shellQuote(std::string_view text);

// A catalogue word as it stands when it is plain; anything else quoted.
std::string shellWord(std::string_view text);

// A statement that prints the text and a line feed.
std::string printLine(std::string_view text);

// A statement that prints `before`, the value of the shell variable
// `variable` (a plain name), `after` and a line feed.
std::string printLineAround(std::string_view before, std::string_view variable,
                            std::string_view after);

}  // namespace launch
