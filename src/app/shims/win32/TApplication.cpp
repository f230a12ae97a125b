#include "app/shims/TApplication.h"

#include <atomic>

#include "Win32Shims.h"
#include "app/shims/Modal.h"
#include "app/shims/ShimTypes.h"
#include "platform/console/Console.h"

// After <windows.h>.
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

namespace keydec {

using namespace win32;

namespace {

constexpr wchar_t kEndClass[] = L"keydecEnd";
constexpr UINT kEndMessage = WM_APP + 2;

bool terminated = false;
int exitCode = 0;
std::atomic<bool> running{false};  // Run's loop is there to be ended
std::atomic<bool> endAsked{false};
HWND endWindow = nullptr;   // takes the end asked for from the console's thread
HANDLE runEnded = nullptr;  // set when Run returns
bool comStarted = false;

void Dispatch(MSG& msg) {
    if (msg.message == WM_QUIT) {
        terminated = true;
        exitCode = static_cast<int>(msg.wParam);
        return;
    }
    if (FormKeyboardMessage(msg)) return;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
}

LRESULT CALLBACK EndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kEndMessage) {
        // As if the user closed them: the main window's close ends what it is doing.
        CloseAllForms();
        TApplication::Terminate();
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Runs on a thread of the system's own.
BOOL WINAPI OnConsoleEnd(DWORD event) {
    // Outside Run, and when asked a second time, the system's own handling ends the process.
    if (!running.load() || endAsked.exchange(true)) return FALSE;
    ::PostMessageW(endWindow, kEndMessage, 0, 0);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The process ends when this returns: the windows get the time to close first.
        ::WaitForSingleObject(runEnded, 4000);
    }
    return TRUE;
}

}  // namespace

TApplication::TApplication(int&, char**) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_BAR_CLASSES |
                     ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES;
    ::InitCommonControlsEx(&controls);
    // The shell's calls (opening a document) want the window thread in a single-threaded
    // apartment.
    comStarted =
        SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    RegisterClassOnce(kEndClass, EndProc);
    endWindow = ::CreateWindowExW(0, kEndClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  Instance(), nullptr);
    runEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEnd, TRUE);
}

TApplication::~TApplication() {
    ::SetConsoleCtrlHandler(OnConsoleEnd, FALSE);
    ::DestroyWindow(endWindow);
    endWindow = nullptr;
    ::CloseHandle(runEnded);
    runEnded = nullptr;
    if (comStarted) ::CoUninitialize();
}

int TApplication::Run() {
    terminated = false;
    exitCode = 0;
    endAsked.store(false);
    if (runEnded != nullptr) ::ResetEvent(runEnded);
    running.store(true);
    MSG msg;
    while (!terminated) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) break;
        Dispatch(msg);
    }
    running.store(false);
    if (runEnded != nullptr) ::SetEvent(runEnded);
    return exitCode;
}

void TApplication::Terminate() {
    terminated = true;
    // Wakes a GetMessage that waits.
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        Dispatch(msg);
        if (msg.message == WM_QUIT) break;
    }
}

void TApplication::HandleMessage() {
    // MWMO_INPUTAVAILABLE: a message already queued ends the wait too.
    ::MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    ProcessMessages();
}

void TApplication::ShowException(const std::string& text) {
    ShowMessageBox("Error", text, TBoxIcon::Critical, mbOK);
}

std::vector<std::string> TApplication::Arguments() {
    std::vector<std::string> arguments;
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr) return arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(Utf8FromWide(argv[i]));
    ::LocalFree(argv);
    return arguments;
}

std::string DecimalSeparator() { return console::UserDecimalSeparator(); }

}  // namespace keydec
