#pragma once
// The fleet page: one self-contained HTML page (UTF-8, no outside files, print CSS) with a
// row per limiter of the archive.

#include <ctime>
#include <ostream>
#include <string_view>
#include <vector>

#include "archive/Fleet.h"

namespace keydec::archive {

// `now` gives the days since each last read-out.
void WriteFleetPage(const std::vector<LimiterOverview>& limiters, std::time_t now,
                    std::string_view decimalSeparator, std::ostream& out);

}  // namespace keydec::archive
