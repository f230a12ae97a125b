/*
 * Shows the event records of the key image held by Form_Main and exports them. Choice decides what
 * is seen: while it is whole, the full log fills the grid and the grid itself is exported;
 * otherwise the records are dated, selected and written as an extract. The menu handlers change
 * Choice and then call Rebuild, which also runs at each show. Rebuild and Export select separately
 * but by the same steps, so that the file holds the records on screen.
 */
#include "app/U_dat2.h"

#include "app/ReportWindow.h"
#include "app/U_main.h"
#include "app/shims/TApplication.h"
#include "eventlog/EventDates.h"
#include "eventlog/EventLog.h"
#include "inspection/EventExtract.h"
#include "summary/ReadoutDate.h"

namespace keydec {

TForm_Dat2* Form_Dat2 = nullptr;

// No column widths or scroll ranges are set here, unlike in the summary window: the number of rows
// depends on the image and the choice, so Rebuild sets them each time.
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
    NChoice = bsSkinMainMenu1.AddMenu("Выбор");
    NChoose = bsSkinMainMenu1.AddItem(NChoice, "Выбрать записи...", [this] { NChooseClick(); });
    NChooseAll = bsSkinMainMenu1.AddItem(NChoice, "Все записи", [this] { NChooseAllClick(); });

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

namespace {

// The read-out's date the window dates the records by: the key's reading date on or before
// today.
Date WindowReadout(const KeyImage& image) {
    // Today is read once, so the limit of the search and the fallback are the same day even if
    // midnight passes between them.
    const Date today = Today();
    if (const auto read = ReadingDateOnOrBefore(image, today)) return *read;
    return today;
}

// The dialog's line, short enough for its width; the error box gives the whole form.
constexpr std::string_view kChoicePrompt = "ГГГГ-ММ-ДД ЧЧ:ММ - ГГГГ-ММ-ДД ЧЧ:ММ; тип";
// Describes to the user what ParseSelectionText accepts, so the two have to be changed together.
constexpr std::string_view kChoiceHelp =
    "С - по: 2026-04-16 11:00 - 2026-04-16 13:30 (любой конец можно опустить);\n"
    "около момента: 2026-04-16 12:00 ± 30 (минут);\n"
    "тип: перегрузки, датчик, блкр, упр, реле.\n"
    "Части через «;». Пусто - все записи.";

}  // namespace

// Another key image may have been loaded while this window was hidden, so nothing is kept from the
// last show.
void TForm_Dat2::FormShow() { Rebuild(); }

void TForm_Dat2::Rebuild() {
    const KeyImage& image = Form_Main->Key_Image;
    // The full log needs no years worked out here; only a choice, which can name dates, has to
    // compare them.
    if (Choice.Whole()) {
        RebuildEventLog(image, AdvStringGrid_Dat2.Table());
    } else {
        // The years come first, since SelectEvents needs them to hold the records against the
        // dates of the choice.
        const auto years = EventYears(image, WindowReadout(image));
        FillChosenRows(image, AdvStringGrid_Dat2.Table(), SelectEvents(image, years, Choice));
    }
    // The rows were written straight into the table, so the grid is told before its row count,
    // column widths and total width are used below.
    AdvStringGrid_Dat2.TableChanged();
    bsSkinScrollBar_V.SetMax(AdvStringGrid_Dat2.RowCount());
    bsSkinScrollBar_H.SetMax(AdvStringGrid_Dat2.ColCount());
    // Must come before the window's width is set, which follows from the grid's width after
    // sizing.
    AdvStringGrid_Dat2.AutoSizeColumns();
    SetClientWidth(AdvStringGrid_Dat2.Width() + bsSkinScrollBar_V.Width());
    AlignControls();  // the new column widths decide whether the horizontal bar is needed
}

void TForm_Dat2::FormClose() { Form_Main->Show(); }

// With a choice set, the report is built from the key image and not from the grid's cells. The
// dialog is then run here, and cancelling it leaves before any of that work is done.
void TForm_Dat2::Export(TbsSkinSaveDialog& dialog, ReportFormat format) {
    if (Choice.Whole()) {
        ExportReport(dialog, AdvStringGrid_Dat2, format);
        return;
    }
    if (!dialog.Execute()) return;
    const KeyImage& image = Form_Main->Key_Image;
    // One read-out date serves both the years and the extract, so the records are selected and
    // reported by the same dating.
    const Date readout = WindowReadout(image);
    const auto years = EventYears(image, readout);
    const ReportTable extract =
        MakeExtractTable(image, readout, Choice, years, SelectEvents(image, years, Choice));
    const std::string fileName = dialog.FileName + std::string(ReportExtension(format));
    if (auto failure = WriteReportFile(FilePath(fileName), extract, format)) {
        TApplication::ShowException(fileName + ": " + failure->reason);
    }
}

// Each handler pairs a dialog with the format it was set up for in the constructor; a mismatch
// would give the file the wrong extension for its dialog.
void TForm_Dat2::N4Click() { Export(bsSkinSaveDialog_Dat2_txt, ReportFormat::Txt); }
void TForm_Dat2::Word1Click() { Export(bsSkinSaveDialog_Dat2_doc, ReportFormat::Doc); }
void TForm_Dat2::Exel1Click() { Export(bsSkinSaveDialog_Dat2_xls, ReportFormat::Xls); }
void TForm_Dat2::HTML1Click() { Export(bsSkinSaveDialog_Dat2_htm, ReportFormat::Htm); }

void TForm_Dat2::NChooseClick() {
    const std::string old = SelectionInputText(Choice);
    const std::string text =
        bsSkinInputDialog_Choice.InputBox(" Выбор записей", std::string(kChoicePrompt), old);
    // The dialog starts with the current choice written out as text; getting the same text back
    // means there is nothing to parse or rebuild.
    if (text == old) return;
    // Parsed into a local, so a text that isn't understood leaves both Choice and the rows on
    // screen as they were.
    const auto choice = ParseSelectionText(text);
    if (!choice) {
        bsSkinMessage_Choice.MessageDlg(
            "Выбор записей не понят: «" + text + "».\n" + std::string(kChoiceHelp), mtError, mbOK,
            0);
        return;
    }
    Choice = *choice;
    Rebuild();
}

void TForm_Dat2::NChooseAllClick() {
    // The whole log is already shown, so a rebuild would only repeat it.
    if (Choice.Whole()) return;
    Choice = {};
    Rebuild();
}
void TForm_Dat2::N2Click() { Close(); }

// Position 0 puts the first record right under the header.
void TForm_Dat2::bsSkinScrollBar_VChange() {
    AdvStringGrid_Dat2.SetTopRow(bsSkinScrollBar_V.Position() + 1);
}
// Columns have no header to step over, so the position is the column index without the + 1 used
// for rows.
void TForm_Dat2::bsSkinScrollBar_HChange() {
    AdvStringGrid_Dat2.SetLeftCol(bsSkinScrollBar_H.Position());
}

}  // namespace keydec
