/*
 * Runs the modal file and text dialogs and hands the user's choice back as plain strings. Each
 * entry point first looks for an installed ModalSeam; with one present the call is recorded there,
 * the answer is taken from it and no window opens. Otherwise a Qt dialog runs until it is closed,
 * and its result is copied out only when it was accepted, so a cancelled dialog leaves FileName as
 * it was and makes InputBox return its default.
 */
#include "app/shims/SkinDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>

#include "QtShims.h"
#include "app/shims/Modal.h"

namespace keydec {

namespace {

bool IsFilePattern(const QString& name) { return name.contains('*') || name.contains('?'); }

// A name with "*" or "?" is taken as a filter of the listing, not as a file name: the dialog
// stays open and lists what matches, in the folder the name gives (if any).
class FileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        // This is the object name Qt gives the name box of its own dialog. If it is not found, the
        // text stays empty and the ordinary accept runs.
        const auto* edit = findChild<QLineEdit*>("fileNameEdit");
        const QString typed = edit != nullptr ? edit->text().trimmed() : QString();
        if (!IsFilePattern(typed)) {
            QFileDialog::accept();
            return;
        }
        const qsizetype slash = typed.lastIndexOf('/');
        if (slash >= 0) {
            const QString folder = typed.left(slash + 1);
            setDirectory(QDir(directory()).absoluteFilePath(folder));
        }
        if (auto* listing = findChild<QFileSystemModel*>()) {
            listing->setNameFilters(
                typed.mid(slash + 1).split(QRegularExpression("[;\\s]+"), Qt::SkipEmptyParts));
        }
    }
};

// The Qt filter string of a "description|pattern" filter.
QString QtFilter(const QString& filter) {
    // "Text|*.txt;*.log|All|*" becomes "Text (*.txt *.log);;All (*)". A last description without a
    // pattern is dropped.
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

}  // namespace

bool TbsSkinFileDialog::Run(bool save) {
    if (ModalSeam* seam = ModalSeam::Installed()) {
        seam->fileCalls.push_back({save, Title, Filter, FileName});
        return ModalSeam::TakeAnswer(seam->fileAnswers, FileName);
    }
    FileDialog dialog(nullptr, QtText(Title), QtText(InitialDir), QtFilter(QtText(Filter)));
    dialog.setOption(QFileDialog::DontUseNativeDialog);  // drawn with the skin like the rest
    // The dialog has no parent, so its closing could otherwise count as the last window's and end
    // the event loop.
    dialog.setAttribute(Qt::WA_QuitOnClose, false);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!FileName.empty()) dialog.selectFile(QtText(FileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().constFirst().toStdString();
    return true;
}

std::string TbsSkinInputDialog::InputBox(const std::string& caption, const std::string& prompt,
                                         const std::string& defaultValue) {
    if (ModalSeam* seam = ModalSeam::Installed()) {
        seam->inputCalls.push_back({caption, prompt, defaultValue});
        // Starts as the default, which is returned if TakeAnswer leaves it alone.
        std::string text = defaultValue;
        ModalSeam::TakeAnswer(seam->inputAnswers, text);
        return text;
    }
    QInputDialog dialog;
    dialog.setAttribute(Qt::WA_QuitOnClose, false);
    dialog.setWindowTitle(QtText(caption));
    dialog.setLabelText(QtText(prompt));
    dialog.setTextValue(QtText(defaultValue));
    dialog.setInputMode(QInputDialog::TextInput);
    return dialog.exec() == QDialog::Accepted ? dialog.textValue().toStdString() : defaultValue;
}

}  // namespace keydec
