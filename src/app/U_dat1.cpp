#include "app/U_dat1.h"

#include <QLocale>

#include "app/ReportWindow.h"
#include "app/U_main.h"
#include "app/shims/DesktopServices.h"
#include "app/shims/TApplication.h"
#include "eventlog/EventLog.h"
#include "protocol/Protocol.h"
#include "summary/SummaryTable.h"

namespace keydec {

TForm_Dat1* Form_Dat1 = nullptr;

TForm_Dat1::TForm_Dat1()
    : TForm(" Данные 1", 421, 390),
      bsSkinMainMenu1(this),
      AdvStringGrid_Dat1(this, MakeSummaryTable(Today())),
      bsSkinScrollBar_V(this, Qt::Vertical),
      bsSkinScrollBar_H(this, Qt::Horizontal) {
    N1 = bsSkinMainMenu1.AddMenu("Дополнительно");
    N3 = bsSkinMainMenu1.AddItem(N1, "Наименование крана, его номер", [this] { N3Click(); });
    N4 = bsSkinMainMenu1.AddItem(N1, "Подпись (ФИО)", [this] { N4Click(); });
    NPassport =
        bsSkinMainMenu1.AddItem(N1, "Группы режима по паспорту", [this] { NPassportClick(); });
    N6 = bsSkinMainMenu1.AddSeparator(N1);
    N7 = bsSkinMainMenu1.AddItem(N1, "Закончить", [this] { N7Click(); });
    N2 = bsSkinMainMenu1.AddMenu("Отчет N1");
    N5 = bsSkinMainMenu1.AddItem(N2, "Текстовый документ", [this] { N5Click(); });
    Word1 = bsSkinMainMenu1.AddItem(N2, "Документ Word", [this] { Word1Click(); });
    Exel1 = bsSkinMainMenu1.AddItem(N2, "Книга Exel", [this] { Exel1Click(); });
    HTML1 = bsSkinMainMenu1.AddItem(N2, "Документ HTML", [this] { HTML1Click(); });
    NProtocol =
        bsSkinMainMenu1.AddItem(N2, "Протокол осмотра (HTML)", [this] { NProtocolClick(); });

    AdvStringGrid_Dat1.SetColWidths(0, 256);
    AdvStringGrid_Dat1.SetColWidths(1, 142);
    AdvStringGrid_Dat1.resize(402, 341);

    bsSkinScrollBar_V.SetMax(AdvStringGrid_Dat1.RowCount());
    bsSkinScrollBar_H.SetMax(AdvStringGrid_Dat1.ColCount());
    bsSkinScrollBar_V.OnChange = [this] { bsSkinScrollBar_VChange(); };
    bsSkinScrollBar_H.OnChange = [this] { bsSkinScrollBar_HChange(); };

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
    AlignControls();
}

void TForm_Dat1::AlignControls() {
    AlignReportWindow(*this, bsSkinMainMenu1, AdvStringGrid_Dat1, bsSkinScrollBar_V,
                      bsSkinScrollBar_H);
}

void TForm_Dat1::FormShow() {
    const std::string separator = QLocale().decimalPoint().toStdString();
    if (!DecodeSummary(Form_Main->Key_Image, AdvStringGrid_Dat1.Table(), separator)) {
        Form_Main->ShowError(QString::fromUtf8(kInvalidFile));
    }
    AdvStringGrid_Dat1.TableChanged();
    SetClientWidth(AdvStringGrid_Dat1.width() + bsSkinScrollBar_V.width());
}

void TForm_Dat1::FormClose() { Form_Main->Show(); }

void TForm_Dat1::EditRow(int row) {
    const QString caption = AdvStringGrid_Dat1.Cells(0, row);
    const QString value = AdvStringGrid_Dat1.Cells(1, row);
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

bool TForm_Dat1::EditGroup(LifeSubject subject, std::optional<PassportGroup>& group) {
    const bool crane = subject == LifeSubject::Crane;
    const QString what = crane ? "крана" : "механизма";
    const QString forms = QString::fromUtf8(AcceptedGroupForms(subject));
    const QString old = group ? QString::fromStdString(group->text) : QString();
    const QString text =
        bsSkinInputDialog1.InputBox(" Группа режима " + what + " по паспорту:", forms, old);
    if (text.trimmed().isEmpty()) {
        group.reset();
        return true;
    }
    if (auto parsed = ParsePassportGroup(subject, text.toStdString())) {
        group = std::move(parsed);
        return true;
    }
    Form_Main->ShowError("Группа режима " + what + " «" + text +
                         "» не распознана, допустимо: " + forms + " !");
    return false;
}

// The crane's group first, then the mechanism's; a refused text keeps the group it would have
// replaced and ends the entry.
void TForm_Dat1::NPassportClick() {
    if (EditGroup(LifeSubject::Crane, CraneGroup))
        EditGroup(LifeSubject::Mechanism, MechanismGroup);
}

void TForm_Dat1::NProtocolClick() {
    const KeyImage& image = Form_Main->Key_Image;
    const std::string separator = QLocale().decimalPoint().toStdString();
    ReportTable summary = AdvStringGrid_Dat1.Table();
    if (!DecodeSummary(image, summary, separator)) {
        Form_Main->ShowError(QString::fromUtf8(kInvalidFile));
        return;
    }
    if (!bsSkinSaveDialog_Dat1_protocol.Execute()) return;
    const QString fileName = bsSkinSaveDialog_Dat1_protocol.FileName +
                             QString::fromUtf8(ReportExtension(ReportFormat::Htm));
    ReportTable events = MakeEventLogTable();
    RebuildEventLog(image, events);
    const ProtocolSource source{image,          summary, events,   CraneGroup,
                                MechanismGroup, Today(), separator};
    if (auto reason = WriteReportFile(FilePath(fileName),
                                      [&](std::ostream& out) { SaveProtocol(source, out); })) {
        TApplication::ShowException(fileName + ": " + QString::fromStdString(*reason));
        return;
    }
    if (!OpenDocument(fileName)) {
        Form_Main->ShowError("Протокол сохранен, но браузер не открылся: " + fileName + " !");
    }
}

void TForm_Dat1::bsSkinScrollBar_VChange() {
    AdvStringGrid_Dat1.SetTopRow(bsSkinScrollBar_V.Position());
}
void TForm_Dat1::bsSkinScrollBar_HChange() {
    AdvStringGrid_Dat1.SetLeftCol(bsSkinScrollBar_H.Position());
}

}  // namespace keydec
