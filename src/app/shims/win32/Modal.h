#pragma once
// Every modal dialog and message box of the program goes through here, and through the seam
// when a test has installed one (ModalSeam.h): over Win32 its texts are UTF-8 std::strings.

#include <string>

#include "app/shims/ModalSeam.h"
#include "app/shims/SkinDialogs.h"

namespace keydec {

enum class TBoxIcon { None, Information, Warning, Critical, Question };

using ModalSeam = BasicModalSeam<std::string, TBoxIcon, int>;  // buttons: TMsgDlgBtn flags
using FileDialogCall = ModalSeam::FileDialogCall;
using InputBoxCall = ModalSeam::InputBoxCall;
using MessageBoxCall = ModalSeam::MessageBoxCall;
using RealModals = ModalSeam::RealModals;

// Shows a modal box (MessageBoxW) centred on the screen and waits until it is dismissed
// (the port's hand-offs go on being handled meanwhile).
void ShowMessageBox(const std::string& caption, const std::string& text, TBoxIcon icon,
                    int buttons);

}  // namespace keydec
