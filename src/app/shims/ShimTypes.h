#pragma once
// The few kinds the windows name that belong to no toolkit: the message box types and buttons
// and the orientation of a scroll bar.

namespace keydec {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum TMsgDlgBtn { mbOK = 1 };

// The caption of a message box of the type. The error box's caption is the one every message
// of the design carries; the other kinds serve what the program adds, and speak Russian.
inline const char* MessageDlgCaption(TMsgDlgType type) {
    switch (type) {
        case mtWarning:
            return "Предупреждение";
        case mtError:
            return "Error";
        case mtInformation:
            return "Сведения";
        case mtConfirmation:
            return "Подтверждение";
    }
    return "";
}

enum class TScrollBarKind { sbHorizontal, sbVertical };

}  // namespace keydec
