#pragma once
// Every modal dialog and message box of the program goes through here, and through the seam
// when a test has installed one (ModalSeam.h): over Qt its texts are QStrings and its boxes
// Qt's.

#include <QMessageBox>
#include <QString>
#include <string>

#include "app/shims/ModalSeam.h"
#include "app/shims/SkinDialogs.h"

namespace keydec {

using ModalSeam = BasicModalSeam<QString, QMessageBox::Icon, QMessageBox::StandardButtons>;
using FileDialogCall = ModalSeam::FileDialogCall;
using InputBoxCall = ModalSeam::InputBoxCall;
using MessageBoxCall = ModalSeam::MessageBoxCall;
using RealModals = ModalSeam::RealModals;

// Shows a modal box centred on the screen and waits until it is dismissed (events go on
// being handled meanwhile).
void ShowMessageBox(const QString& caption, const QString& text, QMessageBox::Icon icon,
                    QMessageBox::StandardButtons buttons);

}  // namespace keydec
