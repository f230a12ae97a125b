#pragma once

#include <string>
#include <string_view>

namespace keydec {

// Numbers as the protocol, the archive's pages and `life` write them: `decimals` places,
// thousands set apart by a no-break space, `separator` for the decimal point ("12 345,60").
// A value too large for the buffer gives "?".
std::string FormatNumber(double value, int decimals, std::string_view separator);

}  // namespace keydec
