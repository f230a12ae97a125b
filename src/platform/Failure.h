#pragma once
// What a failure says, wherever it is found: what failed and why. A function that can fail
// returns std::optional<Failure> (or a type derived from it, with what its callers also need),
// so that an error is never mistaken for a value by its type.

#include <string>

namespace keydec {

struct Failure {
    std::string what;    // what failed: a path, a field, or the program's message for it
    std::string reason;  // why: the system's words or the program's
};

}  // namespace keydec
