#pragma once
// A report table: a grid of text cells addressed by (column, row), both from 0.
// Both reports (the summary and the event log) are held in one; the windows, the command line
// and every file writer read from it. Cell texts are UTF-8.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace keydec {

class ReportTable {
public:
    ReportTable() = default;
    ReportTable(std::size_t colCount, std::size_t rowCount, std::size_t fixedRows = 0);

    std::size_t ColCount() const { return cols_; }
    std::size_t RowCount() const { return rows_; }
    // Header rows at the top (the event log has one, the summary none); writers set them apart.
    std::size_t FixedRows() const { return fixedRows_; }

    // Rows past the new count disappear; new rows are empty. Existing cells keep their text.
    void SetRowCount(std::size_t rows);

    // Out-of-range reads give an empty text; out-of-range writes are ignored.
    const std::string& Cell(std::size_t col, std::size_t row) const;
    void SetCell(std::size_t col, std::size_t row, std::string text);

    // The widest cell of a column, counted in characters (UTF-8 code points), not bytes.
    std::size_t ColumnWidthChars(std::size_t col) const;

    bool operator==(const ReportTable&) const = default;

private:
    std::size_t cols_ = 0;
    std::size_t rows_ = 0;
    std::size_t fixedRows_ = 0;
    std::vector<std::string> cells_;  // row-major: cells_[row * cols_ + col]
};

// Number of code points in a UTF-8 text (a stray byte counts as one).
std::size_t Utf8Length(std::string_view text);

}  // namespace keydec
