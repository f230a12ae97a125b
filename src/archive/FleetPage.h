#pragma once
// The fleet page: one self-contained HTML page (UTF-8, no outside files, print CSS) with a
// row per crane of the archive (a limiter no crane record names is a crane of its own).

#include <ctime>
#include <ostream>
#include <string_view>
#include <vector>

#include "archive/CraneLedger.h"

namespace keydec::archive {

// `now` gives the days since each last read-out.
void WriteFleetPage(const std::vector<CraneView>& cranes, std::time_t now,
                    std::string_view decimalSeparator, std::ostream& out);

}  // namespace keydec::archive
