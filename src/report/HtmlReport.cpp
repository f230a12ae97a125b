/*
 * Builds the page as text in one string, row by row, and hands it to the stream in pieces. Each
 * cell goes through HtmlEscape, so its text cannot open or close a tag.
 */
#include "report/HtmlReport.h"

#include <algorithm>

#include "report/CellText.h"

namespace keydec {

std::string HtmlEscape(std::string_view text) {
    const std::u32string cps = CellCodePoints(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < cps.size();) {
        const char32_t cp = cps[i];
        if (cp == U' ') {
            std::size_t end = i;
            while (end < cps.size() && cps[end] == U' ') ++end;
            const std::size_t run = end - i;
            // A blank stays plain only with text on both sides: "a b" is unchanged, while "a  b"
            // gets a span with two no-break spaces, and so does a single blank at either end with
            // one.
            if (run == 1 && i > 0 && end < cps.size()) {
                out.push_back(' ');
            } else {
                out += "<span style=\"mso-spacerun:yes\">";
                for (std::size_t k = 0; k < run; ++k) out += "&nbsp;";
                out += "</span>";
            }
            i = end;
            continue;
        }
        switch (cp) {
            case U'&':
                out += "&amp;";
                break;
            case U'<':
                out += "&lt;";
                break;
            case U'>':
                out += "&gt;";
                break;
            case U'"':
                out += "&quot;";
                break;
            case U'\'':
                out += "&#39;";
                break;
            default:
                AppendUtf8(out, cp);
        }
        ++i;
    }
    return out;
}

void SaveToHTML(const ReportTable& table, std::ostream& out) {
    std::string doc =
        "\xEF\xBB\xBF<!DOCTYPE html>\r\n"
        "<html lang=\"ru\">\r\n"
        "<head>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
        "<title>\xD0\x9E\xD1\x82\xD1\x87\xD0\xB5\xD1\x82</title>\r\n"  // "Отчет"
        "<style>\r\n"
        "table { border-collapse: collapse; }\r\n"
        "th, td { border: 1px solid silver; padding: 1px 4px; text-align: left; "
        "vertical-align: top; font-family: Tahoma, Arial, sans-serif; font-size: 10pt; }\r\n"
        ".t { mso-number-format: \"\\@\"; }\r\n"
        "</style>\r\n"
        "</head>\r\n"
        "<body>\r\n"
        "<table width=\"100%\" cellspacing=\"0\">\r\n";
    // Capped so that the head is closed even when all rows are header rows: with FixedRows 2 and
    // one row, fixed is 1, and row 0 both opens and closes it.
    const std::size_t fixed = std::min(table.FixedRows(), table.RowCount());
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        const bool header = r < fixed;
        if (r == 0 && fixed > 0) doc += "<thead>\r\n";
        if (r == fixed) doc += "<tbody>\r\n";
        doc += "<tr>";
        for (std::size_t c = 0; c < table.ColCount(); ++c) {
            doc += header ? "<th" : "<td";
            doc += " class=\"t\" sdnum=\"1049;0;@\">";
            doc += HtmlEscape(table.Cell(c, r));
            doc += header ? "</th>" : "</td>";
        }
        doc += "</tr>\r\n";
        // Written as r + 1 because fixed - 1 would wrap around when there are no header rows.
        if (r + 1 == fixed) doc += "</thead>\r\n";
        // Past 65,536 bytes the text is passed on, so memory does not grow with the number of
        // rows; what is left goes out after the loop.
        if (doc.size() > 1 << 16) {
            out.write(doc.data(), static_cast<std::streamsize>(doc.size()));
            doc.clear();
        }
    }
    // The body was opened only if a row with index fixed exists, so it is closed on the same
    // condition.
    if (table.RowCount() > fixed) doc += "</tbody>\r\n";
    doc += "</table>\r\n</body>\r\n</html>\r\n";
    out.write(doc.data(), static_cast<std::streamsize>(doc.size()));
}

}  // namespace keydec
