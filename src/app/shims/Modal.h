#pragma once
// Every modal dialog and message box of the program goes through here, and through the seam
// when a test has installed one (ModalSeam.h): its texts are UTF-8 std::strings, its boxes
// of the kinds below, whatever toolkit draws them.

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

// Shows a modal box centred on the screen and waits until it is dismissed (events, the port's
// hand-offs among them, go on being handled meanwhile).
void ShowMessageBox(const std::string& caption, const std::string& text, TBoxIcon icon,
                    int buttons);

}  // namespace keydec
