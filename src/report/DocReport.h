#pragma once
// The Word report: an RTF document (Word and LibreOffice open RTF content in a .doc file)
// holding one table with the cells of the report table. Every character outside printable
// ASCII is written as \uN with a cp1251 (or "?") fallback, so the file itself is 7-bit; the
// font is Arial with the Cyrillic character set and the language Russian. The table's header
// rows (FixedRows) are bold and repeat at the top of each page. Column widths follow the
// longest text of each column; a table too wide for a portrait A4 page turns the page to
// landscape, and one too wide for that is scaled to fit.

#include <ostream>
#include <string>
#include <string_view>

#include "report/ReportTable.h"

namespace keydec {

void SaveToDOC(const ReportTable& table, std::ostream& out);

// A cell text as RTF text: \ { } escaped, non-ASCII as \uN with its fallback, each blank
// after the first of a run in a group of its own, cleaned as CellText.h says. The result is
// plain text for RTF, never a control word or a group that changes anything.
std::string RtfEscape(std::string_view text);

}  // namespace keydec
