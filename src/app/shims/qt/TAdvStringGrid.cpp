/*
 * Shows a ReportTable through a Qt table view that takes no input. The grid owns the table, and
 * the view's model only refers to it, so each change to the table must be announced: CellChanged
 * for one cell, TableChanged when the shape may differ. The grid's callers count rows with the
 * fixed ones included, while the model and the scroll bar count from the first row below them, so
 * FixedRows is added or subtracted wherever the two meet. Column widths are laid out again after a
 * table change and on each resize of the view.
 */
#include "app/shims/TAdvStringGrid.h"

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "QtShims.h"

namespace keydec {

namespace {

// The table as Qt's view reads it: the fixed row is the header, the others the rows. Cells
// become display text only when the view asks for them, which it does for those in view.
class ReportTableModel : public QAbstractTableModel {
public:
    explicit ReportTableModel(const ReportTable& table) : table_(table) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid()) return 0;
        // The min keeps the count from going below zero when the table has fewer rows than its
        // fixed count, as an empty one may.
        return static_cast<int>(table_.RowCount() -
                                std::min(table_.FixedRows(), table_.RowCount()));
    }

    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(table_.ColCount());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        // With one fixed row, the model's row 0 is the table's row 1.
        const auto row = static_cast<std::size_t>(index.row()) + table_.FixedRows();
        return QtText(table_.Cell(static_cast<std::size_t>(index.column()), row));
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || table_.FixedRows() == 0) {
            return {};
        }
        return QtText(table_.Cell(static_cast<std::size_t>(section), 0));
    }

    // The table has already changed when this runs; the empty reset makes the view drop what it
    // knew and ask for the counts again.
    void Reset() {
        beginResetModel();
        endResetModel();
    }

    // A negative shownRow means a fixed row: with one fixed row, table row 0 arrives as -1 and
    // refreshes the header instead.
    void CellChanged(int col, int shownRow) {
        if (shownRow >= 0) {
            const QModelIndex cell = index(shownRow, col);
            emit dataChanged(cell, cell);
        } else {
            emit headerDataChanged(Qt::Horizontal, col, col);
        }
    }

private:
    const ReportTable& table_;
};

}  // namespace

struct GridPeer : QTableView {
    GridPeer(TAdvStringGrid& grid, QWidget* parent)
        : QTableView(parent), grid_(grid), model_(grid.table_) {
        setModel(&model_);
    }

    void resizeEvent(QResizeEvent* event) override {
        QTableView::resizeEvent(event);
        grid_.Relayout();
    }

    // The cast holds because the grid's constructor attaches a GridPeer as its widget.
    static GridPeer& Of(const TAdvStringGrid& grid) {
        return *static_cast<GridPeer*>(QtWidget(grid));
    }

    TAdvStringGrid& grid_;
    ReportTableModel model_;
};

TAdvStringGrid::TAdvStringGrid(TForm* parent, ReportTable table) : table_(std::move(table)) {
    auto* view = new GridPeer(*this, ParentWidget(parent));
    // Must come before SetDefaultRowHeight and TableChanged, which reach the view through the
    // grid.
    ControlPeer::Attach(*this, parent, view);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);  // the grid takes no input
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling per item makes the scroll bar values count rows and columns, not pixels.
    // SetTopRow, TopRow, SetLeftCol and LeftCol rely on this; the hidden bars still hold the
    // position.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setSectionsClickable(false);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setMinimumSectionSize(1);
    SetDefaultRowHeight(21);
    TableChanged();
}

// The view goes before the table it shows.
TAdvStringGrid::~TAdvStringGrid() {
    delete QtWidget(*this);
    // Cleared so that the base destructor does not delete the view a second time.
    handle_ = nullptr;
}

void TAdvStringGrid::TableChanged() {
    GridPeer& view = GridPeer::Of(*this);
    // The reset comes first, since Relayout resizes header sections that exist only once the view
    // has read the new column count.
    view.model_.Reset();
    view.horizontalHeader()->setVisible(table_.FixedRows() > 0);
    Relayout();
}

void TAdvStringGrid::CellChanged(int col, int row) {
    GridPeer::Of(*this).model_.CellChanged(col, row - static_cast<int>(table_.FixedRows()));
}

void TAdvStringGrid::SetTopRow(int row) {
    // Qt holds the value within the bar's range, so asking for a fixed row shows the first row
    // below the header, and a row too near the end stops at the last scroll position.
    GridPeer::Of(*this).verticalScrollBar()->setValue(row - static_cast<int>(table_.FixedRows()));
}

int TAdvStringGrid::TopRow() const {
    return GridPeer::Of(*this).verticalScrollBar()->value() + static_cast<int>(table_.FixedRows());
}

void TAdvStringGrid::SetLeftCol(int col) {
    GridPeer::Of(*this).horizontalScrollBar()->setValue(col);
}

int TAdvStringGrid::LeftCol() const { return GridPeer::Of(*this).horizontalScrollBar()->value(); }

void TAdvStringGrid::SetDefaultRowHeight(int height) {
    // Kept at 1 or more because VisibleRows and FullRows divide by it.
    rowHeight_ = std::max(1, height);
    GridPeer& view = GridPeer::Of(*this);
    view.verticalHeader()->setMinimumSectionSize(1);
    view.verticalHeader()->setDefaultSectionSize(height);
    view.horizontalHeader()->setFixedHeight(height);
}

int TAdvStringGrid::DefaultColWidth() const {
    return GridPeer::Of(*this).horizontalHeader()->defaultSectionSize();
}

int TAdvStringGrid::ClientWidth() const { return GridPeer::Of(*this).contentsRect().width(); }

int TAdvStringGrid::VisibleRows() const {
    const int room = GridPeer::Of(*this).viewport()->height();
    if (room <= 0) return 0;
    // Rounds up, so a row cut off at the bottom counts: a height of 100 with rows of 21 gives 5,
    // where FullRows gives 4. Near the end the rows left decide: 10 rows with TopRow 8 give 2.
    const int inView = (room + rowHeight_ - 1) / rowHeight_;
    return std::max(0, std::min(inView, RowCount() - TopRow()));
}

int TAdvStringGrid::FullRows() const {
    return std::max(0, GridPeer::Of(*this).viewport()->height() / rowHeight_);
}

void TAdvStringGrid::Relayout() {
    const int count = ColCount();
    // Without columns there is no last one to stretch; its index would be -1.
    if (count == 0) return;
    GridPeer& view = GridPeer::Of(*this);
    QHeaderView& header = *view.horizontalHeader();
    int others = 0;
    for (int c = 0; c + 1 < count; ++c) {
        header.resizeSection(c, ColWidths(c));
        others += ColWidths(c);
    }
    const int last = count - 1;
    // With 500 pixels of room and 300 taken by the others, a last column of 120 is drawn 200 wide.
    // When the columns need more than the room, it keeps its own width.
    header.resizeSection(last, std::max(ColWidths(last), view.contentsRect().width() - others));
}

// Returns the widest text of each column in pixels, without any cell margin, and resizes nothing
// itself. An empty column gives 0.
std::vector<int> TAdvStringGrid::MeasureColumns() const {
    GridPeer& view = GridPeer::Of(*this);
    view.ensurePolished();  // the skin's font, also before the first show
    const QFontMetrics body(view.font());
    QFont boldFont = view.font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    // Columns repeat few texts; measure each one once.
    std::unordered_map<std::string_view, int> measured;
    std::vector<int> widths(table_.ColCount(), 0);
    for (std::size_t c = 0; c < table_.ColCount(); ++c) {
        int widest = 0;
        measured.clear();
        for (std::size_t r = 0; r < table_.RowCount(); ++r) {
            const std::string& text = table_.Cell(c, r);
            if (text.empty()) continue;
            const bool header = r < table_.FixedRows();
            int width = 0;
            // Header texts stay out of the map: the same text in a body cell has another width, as
            // it is not bold.
            if (header) {
                width = bold.horizontalAdvance(QtText(text));
            } else if (auto it = measured.find(text); it != measured.end()) {
                width = it->second;
            } else {
                width = body.horizontalAdvance(QtText(text));
                measured.emplace(text, width);
            }
            widest = std::max(widest, width);
        }
        widths[c] = widest;
    }
    return widths;
}

}  // namespace keydec
