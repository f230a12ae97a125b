#include "app/shims/Modal.h"

#include "app/shims/ShimTypes.h"
#include "platform/fs/Utf16Win32.h"

namespace keydec {

namespace {

UINT IconStyle(TBoxIcon icon) {
    switch (icon) {
        case TBoxIcon::Information:
            return MB_ICONINFORMATION;
        case TBoxIcon::Warning:
            return MB_ICONWARNING;
        case TBoxIcon::Critical:
            return MB_ICONERROR;
        case TBoxIcon::Question:
            return MB_ICONQUESTION;
        case TBoxIcon::None:
            break;
    }
    return 0;
}

// The box as it is activated, before it is first drawn: moved to the middle of the screen's
// work area (the system would put it over its owner).
HHOOK centring = nullptr;

LRESULT CALLBACK CentreBox(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wparam);
        wchar_t name[16] = {};
        GetClassNameW(box, name, 16);
        if (lstrcmpW(name, L"#32770") == 0) {
            RECT area{}, frame{};
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
            GetWindowRect(box, &frame);
            const int width = frame.right - frame.left;
            const int height = frame.bottom - frame.top;
            SetWindowPos(box, nullptr, area.left + (area.right - area.left - width) / 2,
                         area.top + (area.bottom - area.top - height) / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            UnhookWindowsHookEx(centring);
            centring = nullptr;
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

void ShowMessageBox(const std::string& caption, const std::string& text, TBoxIcon icon,
                    int buttons) {
    if (ModalSeam* seam = ModalSeam::Installed()) {
        seam->messages.push_back({caption, text, icon, buttons});
        return;
    }
    // Every box has the one button: OK.
    const UINT style = MB_OK | IconStyle(icon) | MB_TASKMODAL | MB_SETFOREGROUND;
    if (centring == nullptr) {
        centring = SetWindowsHookExW(WH_CBT, CentreBox, nullptr, GetCurrentThreadId());
    }
    MessageBoxW(GetActiveWindow(), fs::WideFromUtf8(text).c_str(),
                fs::WideFromUtf8(caption).c_str(), style);
    if (centring != nullptr) {  // the box never came up
        UnhookWindowsHookEx(centring);
        centring = nullptr;
    }
}

}  // namespace keydec
