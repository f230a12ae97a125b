#pragma once
// The read-out's date for a key image file: the key holds the month and day of its reading
// alone. `--read-date YYYY-MM-DD` gives it whole; otherwise its year is the latest that puts
// the key's reading date on or before the file's modification date (today for a pipe).

#include <optional>
#include <ostream>
#include <string>

#include "cli/CliSupport.h"
#include "image/KeyImage.h"
#include "summary/SummaryTable.h"

namespace keydec::cli {

inline constexpr OptionSpec kReadDateOption{"read-date", true};

// The date, or the exit status after a message for a --read-date that is no date.
std::optional<int> ReadoutDateOfFile(const Command& command, const ParsedArgs& parsed,
                                     const std::string& path, const KeyImage& image, Date& date,
                                     std::ostream& err);

}  // namespace keydec::cli
