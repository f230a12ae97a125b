/*
 * Stops exceptions at the point where Qt hands an event to its receiver, and shows their text in a
 * modal error box.
 */
#include "app/shims/TApplication.h"

#include <exception>

#include "app/shims/Modal.h"

namespace keydec {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException("Unknown error");
    }
    // After an exception the event is reported as not handled.
    return false;
}

void TApplication::ShowException(const QString& text) {
    ShowMessageBox("Error", text, QMessageBox::Critical, QMessageBox::Ok);
}

}  // namespace keydec
