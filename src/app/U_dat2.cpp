#include "app/U_dat2.h"

#include "app/ReportWindow.h"
#include "app/U_main.h"
#include "eventlog/EventLog.h"

namespace keydec {

TForm_Dat2* Form_Dat2 = nullptr;

TForm_Dat2::TForm_Dat2()
    : TForm(" Данные 2", 604, 390),
      bsSkinMainMenu1(this),
      AdvStringGrid_Dat2(this, MakeEventLogTable()),
      bsSkinScrollBar_V(this, TScrollBarKind::sbVertical),
      bsSkinScrollBar_H(this, TScrollBarKind::sbHorizontal) {
    N1 = bsSkinMainMenu1.AddMenu("Отчет N2");
    N4 = bsSkinMainMenu1.AddItem(N1, "Текстовый документ", [this] { N4Click(); });
    Word1 = bsSkinMainMenu1.AddItem(N1, "Документ Word", [this] { Word1Click(); });
    Exel1 = bsSkinMainMenu1.AddItem(N1, "Книга Exel", [this] { Exel1Click(); });
    HTML1 = bsSkinMainMenu1.AddItem(N1, "Документ HTML", [this] { HTML1Click(); });
    N3 = bsSkinMainMenu1.AddSeparator(N1);
    N2 = bsSkinMainMenu1.AddItem(N1, "Закончить", [this] { N2Click(); });

    AdvStringGrid_Dat2.SetSize(561, 341);
    bsSkinScrollBar_V.OnChange = [this] { bsSkinScrollBar_VChange(); };
    bsSkinScrollBar_H.OnChange = [this] { bsSkinScrollBar_HChange(); };

    SetUpReportDialog(bsSkinSaveDialog_Dat2_txt, " Сохранение отчета 2 (TXT)", ReportFormat::Txt,
                      "Отчет_N2");
    SetUpReportDialog(bsSkinSaveDialog_Dat2_doc, " Сохранение отчета 2 (DOC)", ReportFormat::Doc,
                      "Отчет_N2");
    SetUpReportDialog(bsSkinSaveDialog_Dat2_xls, " Сохранение отчета 2 (XLS)", ReportFormat::Xls,
                      "Отчет_N2");
    SetUpReportDialog(bsSkinSaveDialog_Dat2_htm, " Сохранение отчета 2 (HTML)", ReportFormat::Htm,
                      "Отчет_N2");
    AlignControls();
}

void TForm_Dat2::AlignControls() {
    AlignReportWindow(*this, bsSkinMainMenu1, AdvStringGrid_Dat2, bsSkinScrollBar_V,
                      bsSkinScrollBar_H);
}

void TForm_Dat2::FormShow() {
    RebuildEventLog(Form_Main->Key_Image, AdvStringGrid_Dat2.Table());
    AdvStringGrid_Dat2.TableChanged();
    bsSkinScrollBar_V.SetMax(AdvStringGrid_Dat2.RowCount());
    bsSkinScrollBar_H.SetMax(AdvStringGrid_Dat2.ColCount());
    AdvStringGrid_Dat2.AutoSizeColumns();
    SetClientWidth(AdvStringGrid_Dat2.Width() + bsSkinScrollBar_V.Width());
    AlignControls();  // the new column widths decide whether the horizontal bar is needed
}

void TForm_Dat2::FormClose() { Form_Main->Show(); }

void TForm_Dat2::N4Click() {
    ExportReport(bsSkinSaveDialog_Dat2_txt, AdvStringGrid_Dat2, ReportFormat::Txt);
}
void TForm_Dat2::Word1Click() {
    ExportReport(bsSkinSaveDialog_Dat2_doc, AdvStringGrid_Dat2, ReportFormat::Doc);
}
void TForm_Dat2::Exel1Click() {
    ExportReport(bsSkinSaveDialog_Dat2_xls, AdvStringGrid_Dat2, ReportFormat::Xls);
}
void TForm_Dat2::HTML1Click() {
    ExportReport(bsSkinSaveDialog_Dat2_htm, AdvStringGrid_Dat2, ReportFormat::Htm);
}
void TForm_Dat2::N2Click() { Close(); }

// Position 0 puts the first record right under the header.
void TForm_Dat2::bsSkinScrollBar_VChange() {
    AdvStringGrid_Dat2.SetTopRow(bsSkinScrollBar_V.Position() + 1);
}
void TForm_Dat2::bsSkinScrollBar_HChange() {
    AdvStringGrid_Dat2.SetLeftCol(bsSkinScrollBar_H.Position());
}

}  // namespace keydec
