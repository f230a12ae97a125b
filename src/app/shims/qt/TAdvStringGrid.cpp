#include "TAdvStringGrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace keydec {

namespace {
// Room left and right of the widest text of an auto-sized column.
constexpr int kCellPadding = 8;
}  // namespace

int ReportTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(table_.RowCount() - std::min(table_.FixedRows(), table_.RowCount()));
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(table_.ColCount());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row()) + table_.FixedRows();
    return QString::fromStdString(table_.Cell(static_cast<std::size_t>(index.column()), row));
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || table_.FixedRows() == 0) {
        return {};
    }
    return QString::fromStdString(table_.Cell(static_cast<std::size_t>(section), 0));
}

TAdvStringGrid::TAdvStringGrid(QWidget* parent, ReportTable table)
    : TQtControl(parent), table_(std::move(table)), model_(table_) {
    setModel(&model_);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);  // the grid takes no input
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMinimumSectionSize(1);
    SetDefaultRowHeight(21);
    TableChanged();
}

void TAdvStringGrid::TableChanged() {
    model_.Reset();
    horizontalHeader()->setVisible(table_.FixedRows() > 0);
    PlaceColumns();
}

std::string TAdvStringGrid::Cells(int col, int row) const {
    if (col < 0 || row < 0) return {};
    return table_.Cell(static_cast<std::size_t>(col), static_cast<std::size_t>(row));
}

void TAdvStringGrid::SetCells(int col, int row, const std::string& text) {
    if (col < 0 || row < 0) return;
    table_.SetCell(static_cast<std::size_t>(col), static_cast<std::size_t>(row), text);
    const int shown = row - static_cast<int>(table_.FixedRows());
    if (shown >= 0) {
        const QModelIndex index = model_.index(shown, col);
        emit model_.dataChanged(index, index);
    } else {
        emit model_.headerDataChanged(Qt::Horizontal, col, col);
    }
}

void TAdvStringGrid::SetTopRow(int row) {
    verticalScrollBar()->setValue(row - static_cast<int>(table_.FixedRows()));
}

int TAdvStringGrid::TopRow() const {
    return verticalScrollBar()->value() + static_cast<int>(table_.FixedRows());
}

void TAdvStringGrid::SetLeftCol(int col) { horizontalScrollBar()->setValue(col); }

int TAdvStringGrid::LeftCol() const { return horizontalScrollBar()->value(); }

void TAdvStringGrid::SetDefaultRowHeight(int height) {
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height);
}

void TAdvStringGrid::SetColWidths(int col, int width) {
    if (col < 0 || col >= ColCount()) return;
    widths_.resize(table_.ColCount(), horizontalHeader()->defaultSectionSize());
    widths_[static_cast<std::size_t>(col)] = width;
    PlaceColumns();
}

int TAdvStringGrid::ColWidths(int col) const {
    if (col < 0 || static_cast<std::size_t>(col) >= widths_.size()) {
        return horizontalHeader()->defaultSectionSize();
    }
    return widths_[static_cast<std::size_t>(col)];
}

bool TAdvStringGrid::ColumnsFit() const {
    int total = 0;
    for (int c = 0; c < ColCount(); ++c) total += ColWidths(c);
    return total <= contentsRect().width();
}

void TAdvStringGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    PlaceColumns();
}

void TAdvStringGrid::PlaceColumns() {
    const int count = ColCount();
    if (count == 0) return;
    int others = 0;
    for (int c = 0; c + 1 < count; ++c) {
        horizontalHeader()->resizeSection(c, ColWidths(c));
        others += ColWidths(c);
    }
    const int last = count - 1;
    horizontalHeader()->resizeSection(last,
                                      std::max(ColWidths(last), contentsRect().width() - others));
}

void TAdvStringGrid::AutoSizeColumns() {
    ensurePolished();  // the skin's font, also before the first show
    const QFontMetrics body(font());
    QFont boldFont = font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    // Columns repeat few texts; measure each one once.
    std::unordered_map<std::string_view, int> measured;
    widths_.assign(table_.ColCount(), 0);
    for (std::size_t c = 0; c < table_.ColCount(); ++c) {
        int widest = 0;
        measured.clear();
        for (std::size_t r = 0; r < table_.RowCount(); ++r) {
            const std::string& text = table_.Cell(c, r);
            if (text.empty()) continue;
            const bool header = r < table_.FixedRows();
            int width = 0;
            if (header) {
                width = bold.horizontalAdvance(QString::fromStdString(text));
            } else if (auto it = measured.find(text); it != measured.end()) {
                width = it->second;
            } else {
                width = body.horizontalAdvance(QString::fromStdString(text));
                measured.emplace(text, width);
            }
            widest = std::max(widest, width);
        }
        widths_[c] = widest + kCellPadding;
    }
    PlaceColumns();
}

std::optional<files::FileError> TAdvStringGrid::SaveTo(const std::filesystem::path& file,
                                                       ReportFormat format) const {
    return WriteReportFile(file, table_, format);
}

}  // namespace keydec
