#pragma once
// The application object: the event loop, and the standard error box for what escapes an
// event handler, after which the program goes on.

#include <QApplication>

namespace keydec {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The standard error box: caption "Error", the error icon, the text and one "OK".
    static void ShowException(const QString& text);
};

}  // namespace keydec
