/*
 * Lays the table out in two passes: the first cleans and measures every cell, the second pads and
 * writes, since no line can be padded before the widest cell of each column is known.
 */
#include "report/TextReport.h"

#include <algorithm>
#include <string>
#include <vector>

#include "report/CellText.h"

namespace keydec {

void WritePaddedLines(const ReportTable& table, std::ostream& out, std::string_view lineEnd) {
    const std::size_t cols = table.ColCount(), rows = table.RowCount();
    std::vector<std::string> cells(cols * rows);
    std::vector<std::size_t> lengths(cols * rows);
    std::vector<std::size_t> widths(cols, 0);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            std::string& text = cells[r * cols + c];
            // Measured after cleaning, so widths match what is written.
            AppendCleanCellText(text, table.Cell(c, r));
            lengths[r * cols + c] = Utf8Length(text);
            widths[c] = std::max(widths[c], lengths[r * cols + c]);
        }
    }

    std::string line;
    for (std::size_t r = 0; r < rows; ++r) {
        line.clear();
        for (std::size_t c = 0; c < cols; ++c) {
            line += cells[r * cols + c];
            // The width is the column's maximum, so the subtraction cannot wrap: width 5 and
            // length 3 give 3 blanks.
            if (c + 1 < cols) line.append(widths[c] - lengths[r * cols + c] + 1, ' ');
        }
        line += lineEnd;
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
}

void SaveToASCII(const ReportTable& table, std::ostream& out) {
    // Written here so that WritePaddedLines stays free of it.
    out << "\xEF\xBB\xBF";
    WritePaddedLines(table, out, "\r\n");
}

}  // namespace keydec
