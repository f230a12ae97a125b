#pragma once
// The passport-group options of `keydec protocol` and `keydec life`.

#include <optional>
#include <ostream>

#include "cli/CliSupport.h"
#include "summary/LifeUsed.h"

namespace keydec::cli {

inline constexpr OptionSpec kCraneGroupOption{"crane-group", true};
inline constexpr OptionSpec kMechanismGroupOption{"mechanism-group", true};

struct PassportOptions {
    std::optional<PassportGroup> crane;
    std::optional<PassportGroup> mechanism;
};

// Reads --crane-group and --mechanism-group where given. A text that is no group is reported
// with the forms accepted ("keydec COMMAND: bad crane group 'A9' (accepted: ...)"), and gives
// kExitUsage.
std::optional<int> ReadPassportOptions(const Command& command, const ParsedArgs& parsed,
                                       PassportOptions& groups, std::ostream& err);

}  // namespace keydec::cli
