/*
 * Keeps the grid in one flat vector, row after row, with Cell and SetCell sharing the bounds check
 * and index formula.
 */
#include "report/ReportTable.h"

#include <algorithm>

namespace keydec {

namespace {
// Cell returns a reference, so an out-of-range read needs a string that outlives the call.
const std::string kEmpty;
}

ReportTable::ReportTable(std::size_t colCount, std::size_t rowCount, std::size_t fixedRows)
    : cols_(colCount), rows_(rowCount), fixedRows_(fixedRows), cells_(colCount * rowCount) {}

void ReportTable::SetRowCount(std::size_t rows) {
    rows_ = rows;
    // With the column count fixed, resizing adds or drops whole rows at the end and shifts no
    // index: with 3 columns, cell (1, 2) stays at 7.
    cells_.resize(cols_ * rows_);
}

const std::string& ReportTable::Cell(std::size_t col, std::size_t row) const {
    if (col >= cols_ || row >= rows_) return kEmpty;
    return cells_[row * cols_ + col];
}

void ReportTable::SetCell(std::size_t col, std::size_t row, std::string text) {
    if (col >= cols_ || row >= rows_) return;
    cells_[row * cols_ + col] = std::move(text);
}

std::size_t ReportTable::ColumnWidthChars(std::size_t col) const {
    std::size_t width = 0;
    for (std::size_t r = 0; r < rows_; ++r) width = std::max(width, Utf8Length(Cell(col, r)));
    return width;
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++n;  // every byte that does not continue a sequence
    }
    return n;
}

}  // namespace keydec
