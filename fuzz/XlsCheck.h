#pragma once
// Reads back what the Excel writer wrote, independently of it: the compound file's Workbook
// stream, its BIFF records, the shared strings and the text cells.

#include <string_view>

#include "report/ReportTable.h"

namespace keydec::fuzz {

// Aborts (as a fuzz finding) unless `file` is a compound file whose Workbook stream holds
// exactly the non-empty cells of `table`, each with its cleaned text.
void CheckXls(const ReportTable& table, std::string_view file);

}  // namespace keydec::fuzz
