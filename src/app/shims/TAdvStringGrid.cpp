// The grid's cells and columns, kept alike over every toolkit; the toolkit's side draws them.

#include "app/shims/TAdvStringGrid.h"

namespace keydec {

namespace {
// Room left and right of the widest text of an auto-sized column.
constexpr int kCellPadding = 8;
}  // namespace

std::string TAdvStringGrid::Cells(int col, int row) const {
    if (col < 0 || row < 0) return {};
    return table_.Cell(static_cast<std::size_t>(col), static_cast<std::size_t>(row));
}

void TAdvStringGrid::SetCells(int col, int row, const std::string& text) {
    if (col < 0 || row < 0) return;
    table_.SetCell(static_cast<std::size_t>(col), static_cast<std::size_t>(row), text);
    CellChanged(col, row);
}

void TAdvStringGrid::SetColWidths(int col, int width) {
    if (col < 0 || col >= ColCount()) return;
    widths_.resize(table_.ColCount(), DefaultColWidth());
    widths_[static_cast<std::size_t>(col)] = width;
    Relayout();
}

int TAdvStringGrid::ColWidths(int col) const {
    if (col < 0 || static_cast<std::size_t>(col) >= widths_.size()) return DefaultColWidth();
    return widths_[static_cast<std::size_t>(col)];
}

bool TAdvStringGrid::ColumnsFit() const {
    int total = 0;
    for (int c = 0; c < ColCount(); ++c) total += ColWidths(c);
    return total <= ClientWidth();
}

void TAdvStringGrid::AutoSizeColumns() {
    widths_ = MeasureColumns();
    for (int& width : widths_) width += kCellPadding;
    Relayout();
}

std::optional<fs::FileError> TAdvStringGrid::SaveTo(const std::filesystem::path& file,
                                                    ReportFormat format) const {
    return WriteReportFile(file, table_, format);
}

}  // namespace keydec
