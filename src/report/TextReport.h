#pragma once
// The plain-text report: one line per table row (header rows included), each column but the
// last padded with blanks to its widest cell and followed by one blank. Widths count
// characters, not bytes. UTF-8 with a byte-order mark and CRLF line ends, so that Windows
// Notepad and Excel read the Russian texts correctly. Cell texts are cleaned as CellText.h says.

#include <ostream>
#include <string_view>

#include "report/ReportTable.h"

namespace keydec {

void SaveToASCII(const ReportTable& table, std::ostream& out);

// The report's lines without the byte-order mark, each ended by `lineEnd`; keydec prints the
// table this way with "\n".
void WritePaddedLines(const ReportTable& table, std::ostream& out, std::string_view lineEnd);

}  // namespace keydec
