#include "Modal.h"

#include <QGuiApplication>
#include <QScreen>

namespace keydec {

void ShowMessageBox(const QString& caption, const QString& text, QMessageBox::Icon icon,
                    QMessageBox::StandardButtons buttons) {
    if (ModalSeam* seam = ModalSeam::Installed()) {
        seam->messages.push_back({caption, text, icon, buttons});
        return;
    }
    QMessageBox box(icon, caption, text, buttons);
    box.setWindowModality(Qt::ApplicationModal);
    // The box may outlive every visible window for a moment (a report window being shown).
    box.setAttribute(Qt::WA_QuitOnClose, false);
    box.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = box.frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        box.move(r.topLeft());
    }
    box.exec();
}

void ComponentMessageBox(const std::string& text, const std::string& caption,
                         loop::TMessageIcon icon) {
    const QMessageBox::Icon qicon = icon == loop::TMessageIcon::Error ? QMessageBox::Critical
                                    : icon == loop::TMessageIcon::Warning
                                        ? QMessageBox::Warning
                                        : QMessageBox::Information;
    ShowMessageBox(QString::fromStdString(caption), QString::fromStdString(text), qicon,
                   QMessageBox::Ok);
}

}  // namespace keydec
