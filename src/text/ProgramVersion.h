#pragma once

#include <string_view>

namespace keydec {

// keydec's version ("1.4.0"), as the protocol, the reports and --version name it.
std::string_view ProgramVersion();

}  // namespace keydec
