/*
 * Shows the summary of the key image held by Form_Main, takes the user's own entries and writes
 * reports. Each show decodes the image into the grid's table, and the four plain exports pass on
 * that grid. The protocol instead decodes into a table of its own and adds the event log and the
 * two passport groups, which are kept in the form and not in the table. Closing the window brings
 * the main window back.
 */
#include "app/U_dat1.h"

#include "app/ReportWindow.h"
#include "app/U_main.h"
#include "app/shims/DesktopServices.h"
#include "app/shims/TApplication.h"
#include "eventlog/EventLog.h"
#include "eventlog/Plausibility.h"
#include "inspection/Protocol.h"
#include "summary/ReadoutDate.h"
#include "summary/SummaryTable.h"
#include "text/Text.h"

namespace keydec {

// The main window's button handler uses this pointer without a test, so it must be set before that
// button can be pressed.
TForm_Dat1* Form_Dat1 = nullptr;

namespace {

// Nothing but blanks, tabs and line ends.
bool IsBlank(const std::string& text) {
    // An empty text counts as blank too, since the search then finds nothing. Only these six
    // characters are skipped; a no-break space, for one, counts as text.
    return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

}  // namespace

TForm_Dat1::TForm_Dat1()
    : TForm(" Данные 1", 421, 390),
      bsSkinMainMenu1(this),
      AdvStringGrid_Dat1(this, MakeSummaryTable(Today())),
      bsSkinScrollBar_V(this, TScrollBarKind::sbVertical),
      bsSkinScrollBar_H(this, TScrollBarKind::sbHorizontal) {
    N1 = bsSkinMainMenu1.AddMenu("Дополнительно");
    // The handlers capture this, so the form has to stay at its address for as long as the menu
    // can call them.
    N3 = bsSkinMainMenu1.AddItem(N1, "Наименование крана, его номер", [this] { N3Click(); });
    N4 = bsSkinMainMenu1.AddItem(N1, "Подпись (ФИО)", [this] { N4Click(); });
    NPassport =
        bsSkinMainMenu1.AddItem(N1, "Группы режима по паспорту", [this] { NPassportClick(); });
    NCheck =
        bsSkinMainMenu1.AddItem(N1, std::string(kPlausibilityTitle), [this] { NCheckClick(); });
    N6 = bsSkinMainMenu1.AddSeparator(N1);
    N7 = bsSkinMainMenu1.AddItem(N1, "Закончить", [this] { N7Click(); });
    N2 = bsSkinMainMenu1.AddMenu("Отчет N1");
    N5 = bsSkinMainMenu1.AddItem(N2, "Текстовый документ", [this] { N5Click(); });
    Word1 = bsSkinMainMenu1.AddItem(N2, "Документ Word", [this] { Word1Click(); });
    Exel1 = bsSkinMainMenu1.AddItem(N2, "Книга Exel", [this] { Exel1Click(); });
    HTML1 = bsSkinMainMenu1.AddItem(N2, "Документ HTML", [this] { HTML1Click(); });
    NProtocol =
        bsSkinMainMenu1.AddItem(N2, "Протокол осмотра (HTML)", [this] { NProtocolClick(); });

    // The columns take 256 + 142 = 398 of the grid's 402, so a wider column needs a wider grid.
    AdvStringGrid_Dat1.SetColWidths(0, 256);
    AdvStringGrid_Dat1.SetColWidths(1, 142);
    AdvStringGrid_Dat1.SetSize(402, 341);

    // The scroll ranges are set only here and not at each show, which relies on the summary
    // keeping its number of rows and columns whatever key is decoded.
    bsSkinScrollBar_V.SetMax(AdvStringGrid_Dat1.RowCount());
    bsSkinScrollBar_H.SetMax(AdvStringGrid_Dat1.ColCount());
    bsSkinScrollBar_V.OnChange = [this] { bsSkinScrollBar_VChange(); };
    bsSkinScrollBar_H.OnChange = [this] { bsSkinScrollBar_HChange(); };

    // Each dialog is set up for one format, and the click handler that uses it must name the same
    // one, because the format is given again at export.
    SetUpReportDialog(bsSkinSaveDialog_Dat1_txt, " Сохранение отчета 1 (TXT)", ReportFormat::Txt,
                      "Отчет_N1");
    SetUpReportDialog(bsSkinSaveDialog_Dat1_doc, " Сохранение отчета 1 (DOC)", ReportFormat::Doc,
                      "Отчет_N1");
    SetUpReportDialog(bsSkinSaveDialog_Dat1_xls, " Сохранение отчета 1 (XLS)", ReportFormat::Xls,
                      "Отчет_N1");
    SetUpReportDialog(bsSkinSaveDialog_Dat1_htm, " Сохранение отчета 1 (HTML)", ReportFormat::Htm,
                      "Отчет_N1");
    SetUpReportDialog(bsSkinSaveDialog_Dat1_protocol, " Сохранение протокола (HTML)",
                      ReportFormat::Htm, "Протокол");
    // Comes last because it lays out the controls by the sizes set above. Called from the
    // constructor, it runs this class's version.
    AlignControls();
}

void TForm_Dat1::AlignControls() {
    AlignReportWindow(*this, bsSkinMainMenu1, AdvStringGrid_Dat1, bsSkinScrollBar_V,
                      bsSkinScrollBar_H);
}

void TForm_Dat1::FormShow() {
    if (!DecodeSummary(Form_Main->Key_Image, AdvStringGrid_Dat1.Table(), DecimalSeparator())) {
        // There is no return here: the steps below run after a failure as well, and the grid then
        // shows whatever the table holds.
        Form_Main->ShowError(std::string(kInvalidFile));
    }
    // The decoder filled the table directly and not through SetCells, so the grid has to be told
    // before its width is used.
    AdvStringGrid_Dat1.TableChanged();
    SetClientWidth(AdvStringGrid_Dat1.Width() + bsSkinScrollBar_V.Width());
}

// The main window hid itself when it opened this one; without this call no window would be left to
// go on from.
void TForm_Dat1::FormClose() { Form_Main->Show(); }

// Column 0 holds the caption and column 1 the value. Whatever InputBox returns is stored as it is,
// an empty text included.
void TForm_Dat1::EditRow(int row) {
    const std::string caption = AdvStringGrid_Dat1.Cells(0, row);
    const std::string value = AdvStringGrid_Dat1.Cells(1, row);
    AdvStringGrid_Dat1.SetCells(1, row, bsSkinInputDialog1.InputBox(caption, "", value));
}

void TForm_Dat1::N3Click() { EditRow(static_cast<int>(kCraneRow)); }
void TForm_Dat1::N4Click() { EditRow(static_cast<int>(kSignatureRow)); }
void TForm_Dat1::N7Click() { Close(); }

void TForm_Dat1::N5Click() {
    ExportReport(bsSkinSaveDialog_Dat1_txt, AdvStringGrid_Dat1, ReportFormat::Txt);
}
void TForm_Dat1::Word1Click() {
    ExportReport(bsSkinSaveDialog_Dat1_doc, AdvStringGrid_Dat1, ReportFormat::Doc);
}
void TForm_Dat1::Exel1Click() {
    ExportReport(bsSkinSaveDialog_Dat1_xls, AdvStringGrid_Dat1, ReportFormat::Xls);
}
void TForm_Dat1::HTML1Click() {
    ExportReport(bsSkinSaveDialog_Dat1_htm, AdvStringGrid_Dat1, ReportFormat::Htm);
}

// There are three ways out: a blank text clears the group and returns true, a recognised one
// replaces it and returns true, and a refused one leaves it alone and returns false. The caller
// uses false to stop asking.
bool TForm_Dat1::EditGroup(LifeSubject subject, std::optional<PassportGroup>& group) {
    const bool crane = subject == LifeSubject::Crane;
    const std::string what = crane ? "крана" : "механизма";
    const std::string forms(AcceptedGroupForms(subject));
    const std::string old = group ? group->text : std::string();
    const std::string text =
        bsSkinInputDialog1.InputBox(" Группа режима " + what + " по паспорту:", forms, old);
    if (IsBlank(text)) {
        group.reset();
        return true;
    }
    // Parsed into a local first, since assigning the result straight to group would wipe the old
    // value when the text is refused.
    if (auto parsed = ParsePassportGroup(subject, text)) {
        group = std::move(parsed);
        return true;
    }
    Form_Main->ShowError("Группа режима " + what + " «" + text +
                         "» не распознана, допустимо: " + forms + " !");
    return false;
}

// The crane's group first, then the mechanism's; a refused text keeps the group it would have
// replaced and ends the entry.
// The remarks on the key as `keydec check` gives them; the key's reading date taken on or
// before today.
void TForm_Dat1::NCheckClick() {
    const KeyImage& image = Form_Main->Key_Image;
    const Date today = Today();
    // When no reading date can be found on or before today, the check is made as of today.
    const auto remarks =
        CheckPlausibility(image, ReadingDateOnOrBefore(image, today).value_or(today));
    // With no remarks the box holds one sentence and the information icon. With two it reads as
    // the title and a colon, then lines starting "1. " and "2. ", under the warning icon; k counts
    // from 0, hence k + 1.
    std::string text(remarks.empty() ? kNoRemarks : kPlausibilityTitle);
    if (!remarks.empty()) text += ":";
    for (std::size_t k = 0; k < remarks.size(); ++k)
        text += "\n" + std::to_string(k + 1) + ". " + remarks[k].text;
    bsSkinMessage_Check.MessageDlg(text, remarks.empty() ? mtInformation : mtWarning, mbOK, 0);
}

// The mechanism's dialog opens only if the crane's entry returned true, and clearing the crane's
// group by a blank text counts as that.
void TForm_Dat1::NPassportClick() {
    if (EditGroup(LifeSubject::Crane, CraneGroup))
        EditGroup(LifeSubject::Mechanism, MechanismGroup);
}

void TForm_Dat1::NProtocolClick() {
    const KeyImage& image = Form_Main->Key_Image;
    const std::string separator = DecimalSeparator();
    // Starts from the table as it stands in the window. The decode below writes into this local
    // one, so the grid is not changed by making a protocol.
    ReportTable summary = AdvStringGrid_Dat1.Table();
    // Decoded before the save dialog opens, so that the user isn't asked for a file name when
    // there is nothing to write.
    if (!DecodeSummary(image, summary, separator)) {
        Form_Main->ShowError(std::string(kInvalidFile));
        return;
    }
    if (!bsSkinSaveDialog_Dat1_protocol.Execute()) return;
    // The extension is appended whatever FileName holds, so the name is taken to come from the
    // dialog without one.
    const std::string fileName =
        bsSkinSaveDialog_Dat1_protocol.FileName + std::string(ReportExtension(ReportFormat::Htm));
    // The whole event log goes in, built here from the image; the choice of records made in the
    // event-log window has no effect on the protocol.
    ReportTable events = MakeEventLogTable();
    RebuildEventLog(image, events);
    ProtocolSource source{image, summary, events, CraneGroup, MechanismGroup, Today(), separator};
    if (auto failure = WriteReportFile(FilePath(fileName),
                                       [&](std::ostream& out) { SaveProtocol(source, out); })) {
        TApplication::ShowException(fileName + ": " + std::string(text::Tr(failure->reason)));
        return;
    }
    // The file is already written at this point, so a failure to open it is only reported and the
    // protocol stays.
    if (!OpenDocument(fileName)) {
        Form_Main->ShowError("Протокол сохранен, но браузер не открылся: " + fileName + " !");
    }
}

// The position is used as the row index unchanged, so position 0 puts row 0 at the top.
void TForm_Dat1::bsSkinScrollBar_VChange() {
    AdvStringGrid_Dat1.SetTopRow(bsSkinScrollBar_V.Position());
}
void TForm_Dat1::bsSkinScrollBar_HChange() {
    AdvStringGrid_Dat1.SetLeftCol(bsSkinScrollBar_H.Position());
}

}  // namespace keydec
