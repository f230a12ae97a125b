#pragma once
// Setting an environment variable for the rest of a test program, in UTF-8 on every system
// (on Windows in UTF-16, so that the program's own wide lookups see a Cyrillic value).

#include <string>

namespace keydec::test {

void SetEnvironment(const std::string& name, const std::string& value);

}  // namespace keydec::test
