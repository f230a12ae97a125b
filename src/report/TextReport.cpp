#include "report/TextReport.h"

#include <algorithm>
#include <string>
#include <vector>

#include "report/CellText.h"

namespace keydec {

void SaveToASCII(const ReportTable& table, std::ostream& out) {
    const std::size_t cols = table.ColCount(), rows = table.RowCount();
    std::vector<std::string> cells(cols * rows);
    std::vector<std::size_t> lengths(cols * rows);
    std::vector<std::size_t> widths(cols, 0);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            const std::u32string cps = CellCodePoints(table.Cell(c, r));
            std::string& text = cells[r * cols + c];
            for (char32_t cp : cps) AppendUtf8(text, cp);
            lengths[r * cols + c] = cps.size();
            widths[c] = std::max(widths[c], cps.size());
        }
    }

    out << "\xEF\xBB\xBF";
    std::string line;
    for (std::size_t r = 0; r < rows; ++r) {
        line.clear();
        for (std::size_t c = 0; c < cols; ++c) {
            line += cells[r * cols + c];
            if (c + 1 < cols) line.append(widths[c] - lengths[r * cols + c] + 1, ' ');
        }
        line += "\r\n";
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
}

}  // namespace keydec
