#pragma once
// The skinned open, save and input dialogs and the message box, over each toolkit's own. Each
// runs modally, or, with a ModalSeam installed, hands its request to the seam and takes the
// seam's answer.

#include <string>

#include "app/shims/ShimTypes.h"
#include "platform/loop/MessageBox.h"

namespace keydec {

// File dialogs keep the name last confirmed in FileName and offer it again at the next
// opening. Filter has the form "description|pattern". A name with "*" or "?" is a filter:
// confirming it lists the matching files and leaves the dialog open.
class TbsSkinFileDialog {
public:
    std::string Title;
    std::string Filter;
    std::string InitialDir;
    std::string FileName;

protected:
    bool Run(bool save);
};

// Lets the user pick an existing file; Execute gives true and sets FileName when confirmed.
class TbsSkinOpenDialog : public TbsSkinFileDialog {
public:
    bool Execute() { return Run(false); }
};

// Lets the user name a file, taken as typed: no extension is added and an existing file is not
// asked about.
class TbsSkinSaveDialog : public TbsSkinFileDialog {
public:
    bool Execute() { return Run(true); }
};

class TbsSkinInputDialog {
public:
    // The edited text on OK (also when empty), defaultValue on Cancel.
    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& defaultValue);
};

class TbsSkinMessage {
public:
    // A modal box with the type's caption and icon and the given buttons.
    void MessageDlg(const std::string& text, TMsgDlgType type, int buttons, int helpContext);
};

// The message boxes of the components (loop::SetMessageBoxHandler): the program's modal box.
void ComponentMessageBox(const std::string& text, const std::string& caption,
                         loop::TMessageIcon icon);

}  // namespace keydec
