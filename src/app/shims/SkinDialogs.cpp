#include "app/shims/SkinDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QStringList>

#include "app/shims/Modal.h"

namespace keydec {

namespace {

bool RunFileDialog(bool save, const QString& title, const QString& filter,
                   const QString& initialDir, QString& fileName) {
    if (ModalSeam* seam = ModalSeam::Installed()) {
        seam->fileCalls.push_back({save, title, filter, fileName});
        std::optional<QString> answer;
        if (!seam->fileAnswers.empty()) {
            answer = seam->fileAnswers.front();
            seam->fileAnswers.pop_front();
        }
        if (!answer) return false;
        fileName = *answer;
        return true;
    }
    QFileDialog dialog(nullptr, title, initialDir, QtFilter(filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);  // drawn with the skin like the rest
    dialog.setAttribute(Qt::WA_QuitOnClose, false);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!fileName.isEmpty()) dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
}

}  // namespace

QString QtFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString pattern = QString(parts[i + 1]).replace(';', ' ');
        // A description that already names its pattern in brackets is taken as it is.
        entries << (description.endsWith('(' + pattern + ')') ? description
                                                              : description + " (" + pattern + ')');
    }
    return entries.join(";;");
}

bool TbsSkinOpenDialog::Execute() {
    return RunFileDialog(false, Title, Filter, InitialDir, FileName);
}

bool TbsSkinSaveDialog::Execute() { return RunFileDialog(true, Title, Filter, InitialDir, FileName); }

QString TbsSkinInputDialog::InputBox(const QString& caption, const QString& prompt,
                                     const QString& defaultValue) {
    if (ModalSeam* seam = ModalSeam::Installed()) {
        seam->inputCalls.push_back({caption, prompt, defaultValue});
        std::optional<QString> answer;
        if (!seam->inputAnswers.empty()) {
            answer = seam->inputAnswers.front();
            seam->inputAnswers.pop_front();
        }
        return answer ? *answer : defaultValue;
    }
    QInputDialog dialog;
    dialog.setAttribute(Qt::WA_QuitOnClose, false);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultValue);
    dialog.setInputMode(QInputDialog::TextInput);
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : defaultValue;
}

void TbsSkinMessage::MessageDlg(const QString& text, TMsgDlgType type, int buttons, int) {
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type) {
        case mtWarning:
            caption = "Warning";
            icon = QMessageBox::Warning;
            break;
        case mtError:
            caption = "Error";
            icon = QMessageBox::Critical;
            break;
        case mtInformation:
            caption = "Information";
            icon = QMessageBox::Information;
            break;
        case mtConfirmation:
            caption = "Confirm";
            icon = QMessageBox::Question;
            break;
    }
    QMessageBox::StandardButtons standard;
    if (buttons & mbOK) standard |= QMessageBox::Ok;
    ShowMessageBox(caption, text, icon, standard);
}

}  // namespace keydec
