# Turns the Unicode East Asian Width data file that Debian's unicode-data
# package ships into a sorted C++ table of the ranges of ambiguous width.
# Run as: cmake -DINPUT=<EastAsianWidth.txt> -DOUTPUT=<file.cpp> -P this-file
file(STRINGS "${INPUT}" lines REGEX "^[0-9A-F]+(\\.\\.[0-9A-F]+)? *; *A ")
set(body "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([0-9A-F]+)(\\.\\.([0-9A-F]+))?" _ "${line}")
  set(first "${CMAKE_MATCH_1}")
  set(last "${CMAKE_MATCH_3}")
  if(last STREQUAL "")
    set(last "${first}")
  endif()
  string(APPEND body "    {0x${first}, 0x${last}},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from the Unicode East Asian Width data; do not edit.
#include \"tui/east_asian_ambiguous.hpp\"

namespace tui {

const CodeRange kEastAsianAmbiguous[] = {
${body}};

const std::size_t kEastAsianAmbiguousCount = sizeof(kEastAsianAmbiguous) / sizeof(kEastAsianAmbiguous[0]);

}  // namespace tui
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
