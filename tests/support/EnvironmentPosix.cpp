/*
 * Sets the variable through POSIX setenv, replacing any value it had.
 */
#include <stdlib.h>

#include "tests/support/Environment.h"

namespace keydec::test {

void SetEnvironment(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace keydec::test
