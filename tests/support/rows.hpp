// Printers for table rows: a failing case shows its inputs by name, e.g.
// `bytes="\x1B[A", expected={ "up" }`, instead of a dump of the row's bytes.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

namespace testing_support {

inline void printFields(std::ostream*) {}

// printFields(os, "bytes", row.bytes, "expected", row.expected, …)
template <typename Value, typename... Rest>
void printFields(std::ostream* os, const char* name, const Value& value, const Rest&... rest) {
  *os << name << '=' << ::testing::PrintToString(value);
  if constexpr (sizeof...(rest) > 0) {
    *os << ", ";
    printFields(os, rest...);
  }
}

}  // namespace testing_support
