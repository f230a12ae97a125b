/*
 * Turns a request in the program's own icon and button values into a QMessageBox centred on the
 * primary screen, or, with a seam installed, records it there and returns at once.
 */
#include "app/shims/Modal.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "QtShims.h"

namespace keydec {

namespace {

QMessageBox::Icon QtIcon(TBoxIcon icon) {
    switch (icon) {
        case TBoxIcon::None:
            return QMessageBox::NoIcon;
        case TBoxIcon::Information:
            return QMessageBox::Information;
        case TBoxIcon::Warning:
            return QMessageBox::Warning;
        case TBoxIcon::Critical:
            return QMessageBox::Critical;
        case TBoxIcon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void ShowMessageBox(const std::string& caption, const std::string& text, TBoxIcon icon,
                    int buttons) {
    if (ModalSeam* seam = ModalSeam::Installed()) {
        seam->messages.push_back({caption, text, icon, buttons});
        return;
    }
    QMessageBox::StandardButtons standard;
    if (buttons & mbOK) standard |= QMessageBox::Ok;
    QMessageBox box(QtIcon(icon), QtText(caption), QtText(text), standard);
    box.setWindowModality(Qt::ApplicationModal);
    // The box may outlive every visible window for a moment (a report window being shown).
    box.setAttribute(Qt::WA_QuitOnClose, false);
    // The box gets its size before it is shown, since centring needs it. In an available area of
    // 1920 by 1040 at (0, 0), a box of 300 by 100 goes to (810, 470).
    box.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = box.frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        box.move(r.topLeft());
    }
    box.exec();
}

}  // namespace keydec
