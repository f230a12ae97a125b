#include "TForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>

namespace keydec {

TForm::TForm(const std::string& caption, int clientWidth, int clientHeight)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint) {
    setWindowTitle(QString::fromStdString(caption));
    setFixedSize(clientWidth, clientHeight);
}

void TForm::Show() {
    FormShow();
    if (!placed_) {
        // Centred on the desktop when first shown; later shows keep where the user put it.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect r(QPoint(0, 0), QSize(width(), height() + kFrameHeight));
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
        placed_ = true;
    }
    show();
}

void TForm::SetHeight(int height) { setFixedHeight(height - kFrameHeight); }

void TForm::SetClientWidth(int width) { setFixedWidth(width); }

void TForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
    if (mainForm_) QApplication::quit();
}

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    AlignControls();
}

}  // namespace keydec
