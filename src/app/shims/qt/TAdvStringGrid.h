#pragma once
// The grid of a report window: a read-only view over a report table. The table's fixed rows
// (at most one) stay on top as the header; no cell can be selected or edited, and the grid has
// no scroll bars of its own: the window's bars move it through SetTopRow and SetLeftCol.
// Cells are turned into display text only when painted, so a table of any length costs
// little more than its visible rows. Columns keep the widths given to them; the last one is
// drawn across whatever room the others leave, so that no empty band shows right of it.

#include <QAbstractTableModel>
#include <QTableView>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QtControl.h"
#include "report/ReportFile.h"
#include "report/ReportTable.h"

namespace keydec {

class ReportTableModel : public QAbstractTableModel {
public:
    explicit ReportTableModel(const ReportTable& table) : table_(table) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Reset() {
        beginResetModel();
        endResetModel();
    }

private:
    const ReportTable& table_;
};

class TAdvStringGrid : public TQtControl<QTableView> {
public:
    explicit TAdvStringGrid(QWidget* parent, ReportTable table = {});

    // The cells; after writing them directly, call TableChanged.
    const ReportTable& Table() const { return table_; }
    ReportTable& Table() { return table_; }
    void TableChanged();

    std::string Cells(int col, int row) const;
    void SetCells(int col, int row, const std::string& text);
    int RowCount() const { return static_cast<int>(table_.RowCount()); }
    int ColCount() const { return static_cast<int>(table_.ColCount()); }

    // Rows are counted in the table, fixed rows included: the first row under the header of
    // a table with one fixed row is row 1.
    void SetTopRow(int row);
    int TopRow() const;
    void SetLeftCol(int col);
    int LeftCol() const;

    void SetDefaultRowHeight(int height);
    // The width given to a column; the last one may be drawn wider (see above).
    void SetColWidths(int col, int width);
    int ColWidths(int col) const;
    // Every column becomes as wide as its widest text (the header's in its bold font).
    void AutoSizeColumns();
    // Every column, at its given width, fits into the grid's width.
    bool ColumnsFit() const;

    // Writes the whole table, fixed rows included, as a text, Word, Excel or HTML report:
    // nothing when written, else the failure with the system's reason.
    std::optional<files::FileError> SaveTo(const std::filesystem::path& file,
                                           ReportFormat format) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceColumns();

    ReportTable table_;
    ReportTableModel model_;
    std::vector<int> widths_;  // given by SetColWidths or AutoSizeColumns
};

}  // namespace keydec
