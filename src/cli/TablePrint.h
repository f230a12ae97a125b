#pragma once
// The report table as text for the terminal and as JSON.

#include <ostream>
#include <string>
#include <string_view>

#include "report/ReportTable.h"

namespace keydec::cli {

// One line per row; every column but the last is padded with blanks to its widest cell,
// counted in characters, and columns are set apart by one blank.
void PrintTableText(const ReportTable& table, std::ostream& out);

// The whole table as a JSON array of rows, each an array of its cell strings; one row per
// line.
void PrintTableJson(const ReportTable& table, std::ostream& out);

// The table as the table commands print it: JSON with `json`, plain text without.
void PrintTable(const ReportTable& table, bool json, std::ostream& out);

// A JSON string literal, quotes included. Bytes that are not valid UTF-8 become U+FFFD, so
// the output is always valid JSON in UTF-8.
std::string JsonString(std::string_view text);

}  // namespace keydec::cli
