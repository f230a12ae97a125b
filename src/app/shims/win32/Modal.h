#pragma once
// Every modal dialog and message box of the program goes through here. With a ModalSeam
// installed (tests), no modal loop runs: each call is recorded and answered from the seam's
// queues, so a test can drive a whole flow from outside.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/loop/MessageBox.h"

namespace keydec {

enum class TBoxIcon { None, Information, Warning, Critical, Question };

struct FileDialogCall {
    bool save = false;
    std::string title;
    std::string filter;  // in the program's own "description|pattern" form
    std::string fileName;
};

struct InputBoxCall {
    std::string caption;
    std::string prompt;
    std::string value;
};

struct MessageBoxCall {
    std::string caption;
    std::string text;
    TBoxIcon icon = TBoxIcon::None;
    int buttons = 0;  // TMsgDlgBtn flags
};

class ModalSeam {
public:
    ModalSeam();
    ~ModalSeam();
    ModalSeam(const ModalSeam&) = delete;
    ModalSeam& operator=(const ModalSeam&) = delete;

    static ModalSeam* Installed();

    // Answers, oldest first: a path or text confirms, nullopt cancels; an empty queue cancels.
    std::deque<std::optional<std::string>> fileAnswers;
    std::deque<std::optional<std::string>> inputAnswers;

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

// Shows a modal box (MessageBoxW) centred on the screen and waits until it is dismissed
// (the port's hand-offs go on being handled meanwhile).
void ShowMessageBox(const std::string& caption, const std::string& text, TBoxIcon icon,
                    int buttons);

// The message boxes of the components (loop::SetMessageBoxHandler): the program's modal box.
void ComponentMessageBox(const std::string& text, const std::string& caption,
                         loop::TMessageIcon icon);

}  // namespace keydec
