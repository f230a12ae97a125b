#pragma once
// The Excel report: a BIFF8 workbook (Excel 97 to 2003) in a compound file, with one sheet
// holding every non-empty cell of the report table as a text cell of the shared-string table.
// Header rows (FixedRows) are bold; column widths follow the longest text. Cell texts are
// cleaned as CellText.h says. A table past what a sheet holds (65,536 rows, 256 columns) or a
// cell past 32,767 characters is refused with std::length_error, nothing cut.

#include <cstdint>
#include <ostream>
#include <vector>

#include "report/ReportTable.h"

namespace keydec {

void SaveToXLS(const ReportTable& table, std::ostream& out);

// The Workbook stream alone, padded to 4,096 bytes: what SaveToXLS puts in the compound file.
std::vector<std::uint8_t> XlsWorkbookStream(const ReportTable& table);

}  // namespace keydec
