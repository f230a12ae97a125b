#pragma once

#include <cstdint>
#include <string>

namespace keydec {

// The decimal text of `value`, with leading "0" up to at least `digits` characters. A longer
// value is written whole, never cut: PadNumber(7, 3) is "007", PadNumber(255, 2) is "255".
std::string PadNumber(std::uint64_t value, unsigned digits);

// The same text written at `out` (room for max(digits, 20) characters); returns its end. For
// a decoder that builds a cell from several numbers without a string for each.
char* WritePadNumber(char* out, std::uint64_t value, unsigned digits);

}  // namespace keydec
