/*
 * Gives a form a Qt window through a peer widget that turns window events into the form's
 * handlers. A close event runs FormClose and is then accepted, and a resize event runs
 * AlignControls once the widget has taken its new size. The other methods go through QtOf to the
 * widget attached in the constructor, so nothing about size, caption or visibility is kept twice.
 */
#include "app/shims/TForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>

#include "QtShims.h"

namespace keydec {

// The form's window: closing and resizing it run the form's handlers.
struct FormPeer : QWidget {
    explicit FormPeer(TForm& form)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
          form_(form) {}

    void closeEvent(QCloseEvent* event) override {
        form_.FormClose();
        event->accept();
        // Quitting comes last, so the main form's FormClose has already run when the event loop is
        // told to end.
        if (form_.mainForm_) QApplication::quit();
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        form_.AlignControls();
    }

    static void Show(TForm& form) {
        // FormShow runs before the size is read below, so a height or width it sets counts in the
        // centring.
        form.FormShow();
        QWidget& window = QtOf(form);
        if (!form.placed_) {
            // Centred on the desktop when first shown; later shows keep where the user put it.
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect r(QPoint(0, 0), QSize(window.width(), window.height() + TForm::kFrameHeight));
                r.moveCenter(screen->availableGeometry().center());
                window.move(r.topLeft());
            }
            form.placed_ = true;
        }
        window.show();
    }

    TForm& form_;
};

TForm::TForm(const std::string& caption, int clientWidth, int clientHeight) {
    auto* window = new FormPeer(*this);
    ControlPeer::Attach(*this, nullptr, window);
    window->setWindowTitle(QtText(caption));
    window->setFixedSize(clientWidth, clientHeight);
}

TForm::~TForm() = default;

void TForm::Show() { FormPeer::Show(*this); }
void TForm::Hide() { QtOf(*this).hide(); }
void TForm::Close() { QtOf(*this).close(); }
bool TForm::Visible() const { return QtOf(*this).isVisible(); }

std::string TForm::Caption() const { return QtOf(*this).windowTitle().toStdString(); }
// The caller's height includes frame and caption; only what is left after kFrameHeight goes to the
// client area.
void TForm::SetHeight(int height) { QtOf(*this).setFixedHeight(height - kFrameHeight); }
int TForm::ClientWidth() const { return QtOf(*this).width(); }
int TForm::ClientHeight() const { return QtOf(*this).height(); }
void TForm::SetClientWidth(int width) { QtOf(*this).setFixedWidth(width); }

}  // namespace keydec
