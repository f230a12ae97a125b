#pragma once
// The few kinds the windows name that belong to no toolkit: the message box types and buttons
// and the orientation of a scroll bar.

namespace keydec {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum TMsgDlgBtn { mbOK = 1 };

enum class TScrollBarKind { sbHorizontal, sbVertical };

}  // namespace keydec
