// GUI tests under Wine: the test program runs again, as a child, on a desktop of its own.
// Include after the program's headers (it includes <windows.h>).
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace keydec::test {

// Wine makes the prefix's default desktop before any display is there, and a process keeps
// the display of the desktop it starts on: the test runs again, as a child process, on a
// desktop of this run's own, which Wine then shows on this run's display. The parent gives
// the child's exit status as its own. Call it first thing in main or in a global test
// environment's SetUp, before any window exists.
inline void RunOnADesktopOfOurOwn() {
    if (::GetEnvironmentVariableW(L"KEYDEC_TEST_DESKTOP", nullptr, 0) != 0) return;
    const std::wstring name = L"keydec-test-" + std::to_wstring(::GetCurrentProcessId());
    HDESK desktop = ::CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (desktop == nullptr) return;  // run here, as well as it goes
    // No window manager runs on the display: Wine draws the frames itself, and hiding a
    // window waits for no manager's answer.
    HKEY x11 = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", 0, nullptr, 0,
                          KEY_SET_VALUE, nullptr, &x11, nullptr) == ERROR_SUCCESS) {
        ::RegSetValueExW(x11, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"N"),
                         2 * sizeof(wchar_t));
        ::RegCloseKey(x11);
    }
    ::SetEnvironmentVariableW(L"KEYDEC_TEST_DESKTOP", name.c_str());
    std::wstring desktopPath = L"WinSta0\\" + name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktopPath.data();
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    std::wstring commandLine = ::GetCommandLineW();
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &child)) {
        std::fprintf(stderr, "cannot start the test on its desktop: error %lu\n", ::GetLastError());
        std::fflush(stderr);
        ::ExitProcess(1);
    }
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 1;
    ::GetExitCodeProcess(child.hProcess, &status);
    std::fflush(stdout);
    ::ExitProcess(status);
}

}  // namespace keydec::test
