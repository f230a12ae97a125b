#pragma once
// The report table as text for the terminal and as JSON.

#include <cstddef>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "report/Json.h"  // JsonString and JsonNumber for the commands' own JSON
#include "report/ReportTable.h"

namespace keydec::cli {

// One line per row; every column but the last is padded with blanks to its widest cell,
// counted in characters, and columns are set apart by one blank: the text report's lines
// (report/TextReport.h) without its byte-order mark and CRLF. Cells are cleaned as in every
// report file (report/CellText.h).
void PrintTableText(const ReportTable& table, std::ostream& out);

// The whole table as a JSON array of rows, each an array of its cell strings (JsonString,
// report/Json.h); one row per line.
void PrintTableJson(const ReportTable& table, std::ostream& out);

// The JSON of PrintTableJson, one row at a time, for a caller that makes its rows without a
// table. The rows go through a buffer of a fixed size that is written out whenever the next row
// might not fit (a full event log prints 650 KB, and fresh memory of that size costs more to
// map than the printing itself); Finish closes the array and writes the rest, once, after the
// last row. Whether the stream took it all is for the caller to check.
class JsonRowsPrinter {
public:
    explicit JsonRowsPrinter(std::ostream& out);
    JsonRowsPrinter(const JsonRowsPrinter&) = delete;
    JsonRowsPrinter& operator=(const JsonRowsPrinter&) = delete;

    void Row(std::span<const std::string_view> cells);
    // A row of the program's own texts that need neither cleaning nor escaping (valid UTF-8,
    // no control character, quote or backslash), such as the event decoder's cells: copied
    // as they are. A debug build checks them.
    void OwnRow(std::span<const std::string_view> cells);
    void Finish();

private:
    void Put(std::string_view text);
    void Flush();
    void Reserve(std::size_t bound);

    std::ostream& out_;
    std::size_t capacity_ = 64 * 1024;
    std::unique_ptr<char[]> buffer_;
    char* end_;
    std::size_t rows_ = 0;
};

// The table as the table commands print it: JSON with `json`, plain text without.
void PrintTable(const ReportTable& table, bool json, std::ostream& out);

}  // namespace keydec::cli
