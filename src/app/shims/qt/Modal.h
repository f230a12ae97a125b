#pragma once
// Every modal dialog and message box of the program goes through here. With a ModalSeam
// installed (tests), no modal loop runs: each call is recorded and answered from the seam's
// queues, so a test can drive a whole flow from outside.

#include <QMessageBox>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "platform/loop/MessageBox.h"

namespace keydec {

struct FileDialogCall {
    bool save = false;
    QString title;
    QString filter;  // in the program's own "description|pattern" form
    QString fileName;
};

struct InputBoxCall {
    QString caption;
    QString prompt;
    QString value;
};

struct MessageBoxCall {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

class ModalSeam {
public:
    ModalSeam();
    ~ModalSeam();
    ModalSeam(const ModalSeam&) = delete;
    ModalSeam& operator=(const ModalSeam&) = delete;

    static ModalSeam* Installed();

    // Answers, oldest first: a path or text confirms, nullopt cancels; an empty queue cancels.
    std::deque<std::optional<QString>> fileAnswers;
    std::deque<std::optional<QString>> inputAnswers;

    std::vector<FileDialogCall> fileCalls;
    std::vector<InputBoxCall> inputCalls;
    std::vector<MessageBoxCall> messages;

private:
    ModalSeam* previous_;
};

// While one lives, the real dialogs and boxes run even with a seam installed (tests of the
// dialogs themselves).
class RealModals {
public:
    RealModals();
    ~RealModals();
    RealModals(const RealModals&) = delete;
    RealModals& operator=(const RealModals&) = delete;

private:
    ModalSeam* saved_;
};

// Shows a modal box centred on the screen and waits until it is dismissed (events go on
// being handled meanwhile).
void ShowMessageBox(const QString& caption, const QString& text, QMessageBox::Icon icon,
                    QMessageBox::StandardButtons buttons);

// The message boxes of the components (loop::SetMessageBoxHandler): the program's modal box.
void ComponentMessageBox(const std::string& text, const std::string& caption,
                         loop::TMessageIcon icon);

}  // namespace keydec
