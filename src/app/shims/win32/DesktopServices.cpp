/*
 * Opens a document with the program the system has for it; with a seam installed, the name is only
 * recorded and reported as opened.
 */
#include "app/shims/DesktopServices.h"

#include "Win32Shims.h"

// After <windows.h>.
#include <shellapi.h>

namespace keydec {

bool OpenDocument(const std::string& fileName) {
    if (DesktopSeam* seam = DesktopSeam::Installed()) {
        seam->opened.push_back(fileName);
        return true;
    }
    const HINSTANCE started = ::ShellExecuteW(
        nullptr, L"open", win32::WideFromUtf8(fileName).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Above 32 when started; below, the reason.
    return reinterpret_cast<INT_PTR>(started) > 32;
}

}  // namespace keydec
