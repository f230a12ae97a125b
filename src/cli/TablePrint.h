#pragma once
// The report table as text for the terminal and as JSON.

#include <ostream>
#include <string>
#include <string_view>

#include "report/ReportTable.h"

namespace keydec::cli {

// One line per row; every column but the last is padded with blanks to its widest cell,
// counted in characters, and columns are set apart by one blank: the text report's lines
// (report/TextReport.h) without its byte-order mark and CRLF. Cells are cleaned as in every
// report file (report/CellText.h).
void PrintTableText(const ReportTable& table, std::ostream& out);

// The whole table as a JSON array of rows, each an array of its cell strings; one row per
// line.
void PrintTableJson(const ReportTable& table, std::ostream& out);

// The table as the table commands print it: JSON with `json`, plain text without.
void PrintTable(const ReportTable& table, bool json, std::ostream& out);

// A JSON string literal of a cell, quotes included, cleaned as in every report file: one
// U+FFFD per broken UTF-8 sequence and control characters as blanks, so the output is always
// valid JSON in UTF-8 and shows what the files show.
std::string JsonString(std::string_view text);
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace keydec::cli
