// The message box and the seam until the dialogs' own implementation comes: MessageBoxW with
// the box's caption, icon and one OK.

#include "Modal.h"
#include "Win32Shims.h"
#include "app/shims/ShimTypes.h"

namespace keydec {

namespace {
// The seam in force, or null when real boxes are to be shown.
ModalSeam* installed = nullptr;
}

// Seams nest like a stack: each remembers the one before it and puts it back when destroyed, so
// they must be destroyed in the reverse order of their making.
ModalSeam::ModalSeam() : previous_(installed) { installed = this; }
ModalSeam::~ModalSeam() { installed = previous_; }
ModalSeam* ModalSeam::Installed() { return installed; }

// Lifts the seam for the lifetime of this object, so that calls in between reach the real boxes,
// and then restores it.
RealModals::RealModals() : saved_(installed) { installed = nullptr; }
RealModals::~RealModals() { installed = saved_; }

void ShowMessageBox(const std::string& caption, const std::string& text, TBoxIcon icon,
                    int buttons) {
    // With a seam the call is only recorded and returns at once, without waiting for a user.
    if (ModalSeam* seam = ModalSeam::Installed()) {
        seam->messages.push_back({caption, text, icon, buttons});
        return;
    }
    UINT type = MB_OK | MB_TASKMODAL;
    switch (icon) {
        case TBoxIcon::Information:
            type |= MB_ICONINFORMATION;
            break;
        case TBoxIcon::Warning:
            type |= MB_ICONWARNING;
            break;
        case TBoxIcon::Critical:
            type |= MB_ICONERROR;
            break;
        case TBoxIcon::Question:
            type |= MB_ICONQUESTION;
            break;
        case TBoxIcon::None:
            break;
    }
    ::MessageBoxW(nullptr, win32::WideFromUtf8(text).c_str(), win32::WideFromUtf8(caption).c_str(),
                  type);
}

void ComponentMessageBox(const std::string& text, const std::string& caption,
                         loop::TMessageIcon icon) {
    // Error and Warning keep their kind; whatever else comes is shown as Information.
    const TBoxIcon boxIcon = icon == loop::TMessageIcon::Error     ? TBoxIcon::Critical
                             : icon == loop::TMessageIcon::Warning ? TBoxIcon::Warning
                                                                   : TBoxIcon::Information;
    ShowMessageBox(caption, text, boxIcon, mbOK);
}

}  // namespace keydec
