#pragma once
// The grid of a report window: a read-only view over a report table. The table's fixed rows
// (at most one) stay on top as the header, in bold; no cell can be selected or edited, and the
// grid has no scroll bars of its own: the window's bars move it through SetTopRow and
// SetLeftCol. Only the cells in view are turned into text and painted, so a table of any
// length costs little more than its visible rows. Columns keep the widths given to them; the
// last one is drawn across whatever room the others leave, so that no empty band shows right
// of it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/shims/TControl.h"
#include "report/ReportFile.h"
#include "report/ReportTable.h"

namespace keydec {

class TAdvStringGrid : public TControl {
public:
    explicit TAdvStringGrid(TForm* parent, ReportTable table = {});
    ~TAdvStringGrid() override;

    // The cells; after writing them directly, call TableChanged.
    const ReportTable& Table() const { return table_; }
    ReportTable& Table() { return table_; }
    void TableChanged();

    std::string Cells(int col, int row) const;
    void SetCells(int col, int row, const std::string& text);
    int RowCount() const { return static_cast<int>(table_.RowCount()); }
    int ColCount() const { return static_cast<int>(table_.ColCount()); }

    // Rows are counted in the table, fixed rows included: the first row under the header of
    // a table with one fixed row is row 1. Held within the table.
    void SetTopRow(int row);
    int TopRow() const;
    void SetLeftCol(int col);
    int LeftCol() const;

    void SetDefaultRowHeight(int height);
    int DefaultRowHeight() const { return rowHeight_; }
    // The width given to a column; the last one may be drawn wider (see above).
    void SetColWidths(int col, int width);
    int ColWidths(int col) const;
    // Every column becomes as wide as its widest text (the header's in its bold font).
    void AutoSizeColumns();
    // Every column, at its given width, fits into the grid's width.
    bool ColumnsFit() const;
    // The rows wholly or partly in view under the header.
    int VisibleRows() const;
    // The rows wholly in view under the header (a page of the keys).
    int FullRows() const;

    // Writes the whole table, fixed rows included, as a text, Word, Excel or HTML report:
    // nothing when written, else the failure with the system's reason.
    std::optional<fs::FileError> SaveTo(const std::filesystem::path& file,
                                        ReportFormat format) const;

    // How many cells the last paint drew, where the shim paints the cells itself (Win32):
    // tests and benchmarks.
    int CellsPainted() const { return cellsPainted_; }

private:
    friend struct GridPeer;  // the toolkit's view: paints the cells in view

    // The toolkit's view after a change: of one cell, or of the whole table and its columns.
    void CellChanged(int col, int row);
    void Relayout();
    // The room the columns have: the grid's client width.
    int ClientWidth() const;
    // The width of a column none was given to.
    int DefaultColWidth() const;
    // The widths of the columns of the texts, measured in the skin's fonts.
    std::vector<int> MeasureColumns() const;

    ReportTable table_;
    std::vector<int> widths_;  // given by SetColWidths or AutoSizeColumns
    int rowHeight_ = 21;
    int topRow_ = 0;
    int leftCol_ = 0;
    int cellsPainted_ = 0;
};

}  // namespace keydec
