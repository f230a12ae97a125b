/*
 * Checks the event log window, whose grid is built anew from the loaded image each time the main
 * window's button shows it. An image is loaded first, then the button is clicked, and the grid,
 * the scroll bars and the window's width are compared with the number of records and their texts.
 * The header takes one grid row, so row numbers run one ahead of the records.
 */
#include "GuiTest.h"

namespace keydec {
namespace {

class EventLogWindowTest : public GuiTest {};

TEST_F(EventLogWindowTest, EveryShowRebuildsRowsColumnsAndWidth) {
    KeyImage unsigned3 = GoodImage(3);
    unsigned3[0] = 0;  // the event log checks nothing
    Load(unsigned3);
    Form_Main->bsSkinButton3.Click();
    TForm_Dat2& w = *Form_Dat2;
    TAdvStringGrid& grid = w.AdvStringGrid_Dat2;
    EXPECT_TRUE(w.Visible());
    EXPECT_FALSE(Form_Main->Visible());
    EXPECT_TRUE(seam_.messages.empty());
    EXPECT_EQ(w.Caption(), " Данные 2");
    // Three records and the header row; asserted because cells up to row 3 are read below.
    ASSERT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cells(0, 0), "Блок");
    EXPECT_EQ(grid.Cells(9, 0), "Реле");
    EXPECT_EQ(grid.Cells(0, 3), "0002");
    EXPECT_EQ(w.bsSkinScrollBar_V.Max(), 4);
    EXPECT_EQ(w.bsSkinScrollBar_H.Max(), 10);
    EXPECT_EQ(w.ClientWidth(), QtOf(grid).width() + QtOf(w.bsSkinScrollBar_V).width());
    // QRect::right() is left + width - 1, so the bar starts one pixel after it, with neither gap
    // nor overlap.
    EXPECT_EQ(QtOf(w.bsSkinScrollBar_V).geometry().left(), QtOf(grid).geometry().right() + 1);

    // Columns as wide as their widest text, the bold header's included.
    QFont bold = QtOf(grid).font();
    bold.setBold(true);
    for (int c = 0; c < grid.ColCount(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_GE(grid.ColWidths(c),
                  QFontMetrics(bold).horizontalAdvance(QString::fromStdString(grid.Cells(c, 0))));
        EXPECT_GE(grid.ColWidths(c), QtOf(grid).fontMetrics().horizontalAdvance(
                                         QString::fromStdString(grid.Cells(c, 1))));
        EXPECT_LT(grid.ColWidths(c), 100);
    }
    // They all fit: the last is drawn across the rest of the grid, and no horizontal bar shows.
    const int last = grid.ColCount() - 1;
    EXPECT_EQ(QtOf(grid).columnViewportPosition(last) + QtOf(grid).columnWidth(last),
              QtOf(grid).contentsRect().width());
    // ColWidths keeps the width given, while the Qt column is stretched to fill the grid.
    EXPECT_GT(QtOf(grid).columnWidth(last), grid.ColWidths(last));
    EXPECT_FALSE(QtOf(w.bsSkinScrollBar_H).isVisible());
    EXPECT_EQ(QtOf(grid).geometry().bottom(), w.ClientHeight() - 1);

    QtOf(*w.N2).trigger();
    EXPECT_TRUE(Form_Main->Visible());
    EXPECT_EQ(Form_Main->Height(), 159);
    Load(GoodImage(1));
    Form_Main->bsSkinButton3.Click();
    // One record and the header: the rows of the longer log shown before must be gone.
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(w.bsSkinScrollBar_V.Max(), 2);
}

TEST_F(EventLogWindowTest, VerticalBarPutsItsRecordRightUnderTheHeader) {
    Load(GoodImage(100));
    Form_Main->bsSkinButton3.Click();
    TForm_Dat2& w = *Form_Dat2;
    for (int position : {40, 0}) {
        w.bsSkinScrollBar_V.SetPosition(position);
        // TopRow counts the header as row 0 and the Qt view does not: position 40 gives TopRow 41
        // and rowAt(0) 40.
        EXPECT_EQ(w.AdvStringGrid_Dat2.TopRow(), position + 1);
        EXPECT_EQ(QtOf(w.AdvStringGrid_Dat2).rowAt(0), position);  // the first row drawn
    }

    // Shown again, the grid is where the bar is.
    w.bsSkinScrollBar_V.SetPosition(40);
    QtOf(*w.N2).trigger();
    Form_Main->bsSkinButton3.Click();
    EXPECT_EQ(w.bsSkinScrollBar_V.Position(), 40);
    EXPECT_EQ(w.AdvStringGrid_Dat2.TopRow(), 41);
}

}  // namespace
}  // namespace keydec
