// The message boxes' kinds, alike over every toolkit; the toolkit's side shows the box.

#include "app/shims/SkinDialogs.h"

#include "app/shims/Modal.h"

namespace keydec {

// The type decides both icon and caption, so callers give only the text and buttons. Returns once
// the box is dismissed.
void TbsSkinMessage::MessageDlg(const std::string& text, TMsgDlgType type, int buttons, int) {
    // Kept for a value outside the four types, which also gets an empty caption.
    TBoxIcon icon = TBoxIcon::None;
    switch (type) {
        case mtWarning:
            icon = TBoxIcon::Warning;
            break;
        case mtError:
            icon = TBoxIcon::Critical;
            break;
        case mtInformation:
            icon = TBoxIcon::Information;
            break;
        case mtConfirmation:
            icon = TBoxIcon::Question;
            break;
    }
    ShowMessageBox(MessageDlgCaption(type), text, icon, buttons);
}

// The box has just an OK button. Text comes before caption here, but ShowMessageBox takes the
// caption first.
void ComponentMessageBox(const std::string& text, const std::string& caption,
                         loop::TMessageIcon icon) {
    // An icon outside the cases stays Critical, where MessageDlg falls back to None.
    TBoxIcon boxIcon = TBoxIcon::Critical;
    switch (icon) {
        case loop::TMessageIcon::Error:
            boxIcon = TBoxIcon::Critical;
            break;
        case loop::TMessageIcon::Warning:
            boxIcon = TBoxIcon::Warning;
            break;
        case loop::TMessageIcon::Information:
            boxIcon = TBoxIcon::Information;
            break;
    }
    ShowMessageBox(caption, text, boxIcon, mbOK);
}

}  // namespace keydec
