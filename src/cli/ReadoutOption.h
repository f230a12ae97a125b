#pragma once
// The read-out's date of an image given to a command: `--read-date YYYY-MM-DD`, or the key's
// reading date (month and day) taken on or before the file's modification date.

#include <optional>
#include <ostream>
#include <string>

#include "cli/CliSupport.h"
#include "image/KeyImage.h"
#include "summary/SummaryTable.h"

namespace keydec::cli {

inline constexpr OptionSpec kReadDateOption = {"read-date", true};

// Nothing, with the message on `err`, for a --read-date that is no date.
std::optional<Date> ReadoutDateFor(const Command& command, const ParsedArgs& parsed,
                                   const std::string& path, const KeyImage& image,
                                   std::ostream& err);

}  // namespace keydec::cli
