#include <QLocale>

#include "GuiTest.h"
#include "app/ReportWindow.h"
#include "summary/SummaryTable.h"

namespace keydec {
namespace {

class SummaryWindowTest : public GuiTest {
protected:
    static std::string Value(int row) { return Form_Dat1->AdvStringGrid_Dat1.Cells(1, row); }

    // "Данные 1" pressed, then the window closed by "Закончить".
    static void ShowAndClose() {
        Form_Main->bsSkinButton2.Click();
        QtOf(*Form_Dat1->N7).trigger();
    }
};

TEST_F(SummaryWindowTest, ShowingDecodesAndClosingBringsTheMainWindowBack) {
    const KeyImage image = GoodImage(3, 4242);
    Load(image);
    Form_Main->bsSkinButton2.Click();
    EXPECT_TRUE(Form_Dat1->Visible());
    EXPECT_FALSE(Form_Main->Visible());
    EXPECT_EQ(Form_Dat1->Caption(), " Данные 1");
    EXPECT_EQ(Value(5), "04242");
    EXPECT_EQ(Value(6), "0003");
    EXPECT_EQ(Form_Dat1->ClientWidth(), 421);
    EXPECT_TRUE(seam_.messages.empty());

    seam_.inputAnswers.push_back("КС-45717 №12");
    QtOf(*Form_Dat1->N3).trigger();
    QtOf(*Form_Dat1->N7).trigger();
    EXPECT_FALSE(Form_Dat1->Visible());
    EXPECT_TRUE(Form_Main->Visible());
    EXPECT_EQ(Form_Main->Height(), 159);
    EXPECT_EQ(Form_Main->Key_Image, image);

    // Shown again: the same table, the crane name kept. The frame's close button does the same.
    const ReportTable before = Form_Dat1->AdvStringGrid_Dat1.Table();
    Form_Main->bsSkinButton2.Click();
    EXPECT_EQ(Form_Dat1->AdvStringGrid_Dat1.Table(), before);
    EXPECT_EQ(Value(0), "КС-45717 №12");
    Form_Dat1->Close();
    EXPECT_FALSE(Form_Dat1->Visible());
    EXPECT_TRUE(Form_Main->Visible());
}

TEST_F(SummaryWindowTest, AFailedCheckShowsTheErrorAndKeepsThePreviousTable) {
    // Nothing loaded yet: all zero, only what the table had from the start. (The button is out
    // of reach before a load; its handler does this.)
    Form_Main->bsSkinButton2Click();
    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(seam_.messages[0].caption, "Error");
    EXPECT_EQ(seam_.messages[0].text, "Файл не верный !");
    EXPECT_EQ(seam_.messages[0].icon, TBoxIcon::Critical);
    EXPECT_TRUE(Form_Dat1->Visible());
    EXPECT_EQ(Form_Dat1->AdvStringGrid_Dat1.Table(), MakeSummaryTable(Today()));
    QtOf(*Form_Dat1->N7).trigger();

    Load(GoodImage(3, 1111));
    ShowAndClose();
    const ReportTable decoded = Form_Dat1->AdvStringGrid_Dat1.Table();
    KeyImage otherVersion = GoodImage(9, 2222);
    otherVersion[2] = 7;
    Load(otherVersion);
    ShowAndClose();
    EXPECT_EQ(seam_.messages.size(), 2u);
    EXPECT_EQ(Form_Dat1->AdvStringGrid_Dat1.Table(), decoded);
}

TEST_F(SummaryWindowTest, InputDialogsEditTheCraneAndTheSignature) {
    const struct {
        TMenuItem* TForm_Dat1::*item;
        int row;
        std::string caption;
        std::string initial;
    } cases[] = {{&TForm_Dat1::N3, 0, " Наименование крана, его номер:", "0289"},
                 {&TForm_Dat1::N4, 33, " Подпись (ФИО):", "Фамилия А.Б."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        QAction* item = &QtOf(*(Form_Dat1->*c.item));
        seam_.inputCalls.clear();

        seam_.inputAnswers.push_back(std::nullopt);
        item->trigger();
        ASSERT_EQ(seam_.inputCalls.size(), 1u);
        EXPECT_EQ(seam_.inputCalls[0].caption, c.caption);
        EXPECT_EQ(seam_.inputCalls[0].prompt, "");
        EXPECT_EQ(seam_.inputCalls[0].value, c.initial);
        EXPECT_EQ(Value(c.row), c.initial);

        seam_.inputAnswers.push_back("Иванов И.И.");
        item->trigger();
        EXPECT_EQ(Value(c.row), "Иванов И.И.");
        seam_.inputAnswers.push_back("");
        item->trigger();
        EXPECT_EQ(seam_.inputCalls.back().value, "Иванов И.И.");
        EXPECT_EQ(Value(c.row), "");
    }
}

TEST_F(SummaryWindowTest, DecimalSeparatorIsTheUsers) {
    ImageBuilder b(GoodImage());
    b.SetCycles(1, 10).SetCycles(3, 7).SetLoadTime(1, 5, 0).SetLoadTime(3, 2, 30);
    Load(b.Image());
    for (const auto& [language, separator] :
         {std::pair{QLocale::Russian, ','}, std::pair{QLocale::English, '.'}}) {
        QLocale::setDefault(QLocale(language));
        ShowAndClose();
        EXPECT_NE(Value(14).find(separator), std::string::npos) << Value(14);
    }
    QLocale::setDefault(QLocale::system());
}

TEST_F(SummaryWindowTest, ScrollBarsRangeOverRowsAndColumns) {
    TForm_Dat1& w = *Form_Dat1;
    EXPECT_EQ(w.bsSkinScrollBar_V.Min(), 0);
    EXPECT_EQ(w.bsSkinScrollBar_V.Max(), 35);
    EXPECT_EQ(w.bsSkinScrollBar_H.Min(), 0);
    EXPECT_EQ(w.bsSkinScrollBar_H.Max(), 2);
    Form_Main->bsSkinButton2.Click();
    w.bsSkinScrollBar_V.SetPosition(10);
    EXPECT_EQ(w.AdvStringGrid_Dat1.TopRow(), 10);
    w.bsSkinScrollBar_V.SetPosition(0);
    EXPECT_EQ(w.AdvStringGrid_Dat1.TopRow(), 0);
}

// The grid draws its last column across the room the others leave, and the horizontal bar shows
// only while some column lies beyond the grid; the widths given and the bar's range stay.
TEST_F(SummaryWindowTest, TheGridFillsItsWidthAndTheHorizontalBarShowsOnlyWhenNeeded) {
    TForm_Dat1& w = *Form_Dat1;
    TAdvStringGrid& grid = w.AdvStringGrid_Dat1;
    Load(GoodImage());
    Form_Main->bsSkinButton2.Click();
    ASSERT_TRUE(w.Visible());
    EXPECT_FALSE(QtOf(w.bsSkinScrollBar_H).isVisible()) << "256 + 142 fit into 402";
    EXPECT_EQ(QtOf(grid).geometry().bottom(), w.ClientHeight() - 1);
    EXPECT_EQ(QtOf(w.bsSkinScrollBar_V).geometry().bottom(), w.ClientHeight() - 1);
    EXPECT_EQ(grid.ColWidths(0), 256);
    EXPECT_EQ(grid.ColWidths(1), 142);
    EXPECT_EQ(QtOf(grid).columnViewportPosition(1) + QtOf(grid).columnWidth(1),
              QtOf(grid).contentsRect().width());
    EXPECT_EQ(w.bsSkinScrollBar_H.Max(), 2);

    // A first column wider than the grid: the bar is back, the grid ends above it, the last
    // column has its own width and the bar moves the grid.
    grid.SetColWidths(0, 500);
    AlignReportWindow(w, w.bsSkinMainMenu1, grid, w.bsSkinScrollBar_V, w.bsSkinScrollBar_H);
    EXPECT_TRUE(QtOf(w.bsSkinScrollBar_H).isVisible());
    EXPECT_EQ(QtOf(grid).geometry().bottom() + 1, QtOf(w.bsSkinScrollBar_H).geometry().top());
    EXPECT_EQ(QtOf(w.bsSkinScrollBar_V).geometry().bottom() + 1,
              QtOf(w.bsSkinScrollBar_H).geometry().top());
    EXPECT_EQ(QtOf(grid).columnWidth(0), 500);
    EXPECT_EQ(QtOf(grid).columnWidth(1), 142);
    w.bsSkinScrollBar_H.SetPosition(1);
    EXPECT_EQ(grid.LeftCol(), 1);
}

}  // namespace
}  // namespace keydec
