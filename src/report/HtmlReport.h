#pragma once
// The HTML report: a UTF-8 document (byte-order mark, charset declared first in the head)
// with one table spanning the page width. Header rows (FixedRows) become header cells. Each
// cell carries the text format of Excel (mso-number-format) and of LibreOffice (sdnum), so
// that texts such as 007 or 05-12 stay texts when a spreadsheet opens the file.

#include <ostream>
#include <string>
#include <string_view>

#include "report/ReportTable.h"

namespace keydec {

void SaveToHTML(const ReportTable& table, std::ostream& out);

// A cell text as HTML content: & < > " ' as character references, cleaned as CellText.h
// says. Blanks that HTML would drop or merge (leading, trailing, or two and more in a row)
// become no-break spaces inside an mso-spacerun span, which browsers show as blanks and
// Excel and LibreOffice read back as blanks; a single blank between words stays as it is.
std::string HtmlEscape(std::string_view text);

}  // namespace keydec
