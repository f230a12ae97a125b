// Puts the test program's main thread on a desktop of its own before any window exists.
//
// The run's Wine prefix is made without an X display, so the desktop every program shares
// there has none either. A desktop of our own is started for this process, from this
// process's environment: it draws on the display the wrapper gave us, and windows, dialogs
// and message boxes of the main thread come up there. Right after the prefix is made, a new
// desktop may fail to start (Wine's own start-up programs are still running): a few seconds
// of tries with fresh desktops are allowed for.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool WindowsCanBeMade() {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) return false;
    DestroyWindow(probe);
    return true;
}

const bool onOwnDesktop = [] {
    for (int attempt = 0; attempt < 40; ++attempt) {
        const std::wstring name = L"keydec-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(attempt);
        HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        if (desktop != nullptr && SetThreadDesktop(desktop) && WindowsCanBeMade()) return true;
        Sleep(250);
    }
    std::fputs("no desktop with a display could be started\n", stderr);
    return false;
}();

}  // namespace
