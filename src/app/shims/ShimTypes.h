#pragma once
// The few kinds the windows name that belong to no toolkit: the message box types and buttons
// and the orientation of a scroll bar.

namespace keydec {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum TMsgDlgBtn { mbOK = 1 };

// The caption of a message box of the type.
inline const char* MessageDlgCaption(TMsgDlgType type) {
    switch (type) {
        case mtWarning:
            return "Warning";
        case mtError:
            return "Error";
        case mtInformation:
            return "Information";
        case mtConfirmation:
            return "Confirm";
    }
    return "";
}

enum class TScrollBarKind { sbHorizontal, sbVertical };

}  // namespace keydec
