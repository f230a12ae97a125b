// Puts the test program's main thread on a desktop of its own before any window exists.
//
// The run's Wine prefix is made without an X display, so the desktop every program shares
// there has none either. A desktop of our own is started for this process, from this
// process's environment: it draws on the display the wrapper gave us, and windows, dialogs
// and message boxes of the main thread come up there.
//
// Right after the prefix is made, Wine's start-up programs hold the displays for a few
// seconds: a desktop started then has no display, and a process that found none keeps none.
// The program is then run again, a moment later, in a new process, and gives its result.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr wchar_t kTries[] = L"KEYDEC_DESKTOP_TRIES";
constexpr int kMostTries = 30;

bool WindowsCanBeMade() {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) return false;
    DestroyWindow(probe);
    return true;
}

[[noreturn]] void RunAgain(int tries) {
    Sleep(500);
    SetEnvironmentVariableW(kTries, std::to_wstring(tries + 1).c_str());
    std::wstring command = GetCommandLineW();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    DWORD status = 1;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        std::fputs("cannot run the program again\n", stderr);
    }
    ExitProcess(status);
}

const bool onOwnDesktop = [] {
    wchar_t text[16] = {};
    const int tries = GetEnvironmentVariableW(kTries, text, 16) ? _wtoi(text) : 0;
    const std::wstring name = L"keydec-test-" + std::to_wstring(GetCurrentProcessId());
    HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (desktop != nullptr && SetThreadDesktop(desktop) && WindowsCanBeMade()) return true;
    if (tries < kMostTries) RunAgain(tries);
    std::fputs("no desktop with a display could be started\n", stderr);
    return false;
}();

}  // namespace
