/*
 * Lets the program's own message loop run inside the Win32 one, through a message-only window. A
 * wake-up posts one message to that window, and a timer stands for the next due time; both lead to
 * Pump. As they are window messages, modal loops of the system dispatch them too. The flag posted_
 * keeps the queue to one pending pump.
 */
#include "app/shims/LoopPump.h"

#include <algorithm>
#include <chrono>

#include "Win32Shims.h"
#include "app/shims/TApplication.h"
#include "platform/loop/MessageLoop.h"

namespace keydec {

using namespace win32;

namespace {
constexpr wchar_t kPumpClass[] = L"keydecPump";
constexpr UINT kPumpMessage = WM_APP + 1;
constexpr UINT_PTR kDueTimer = 1;
}  // namespace

struct PumpPeer {
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* pump = reinterpret_cast<LoopPump*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (pump != nullptr && (message == kPumpMessage || message == WM_TIMER)) {
            // A Win32 timer repeats until killed; Pump sets it again if something is still due.
            if (message == WM_TIMER) ::KillTimer(window, kDueTimer);
            pump->Pump();
            return 0;
        }
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
};

LoopPump::LoopPump() {
    loop::MainLoop().AttachToCurrentThread();
    RegisterClassOnce(kPumpClass, PumpPeer::Proc);
    HWND window = ::CreateWindowExW(0, kPumpClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    Instance(), nullptr);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    peer_ = window;
    loop::MainLoop().SetWakeHook([this, window] {
        // One queued pump is enough however many wake-ups come before it runs.
        if (!posted_.exchange(true) && !::PostMessageW(window, kPumpMessage, 0, 0)) {
            posted_.store(false);
        }
    });
    // What was queued before the pump existed.
    loop::MainLoop().Wake();
}

LoopPump::~LoopPump() {
    // The hook holds the window handle, so it goes before the window does.
    loop::MainLoop().SetWakeHook({});
    HWND window = static_cast<HWND>(peer_);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    ::DestroyWindow(window);
}

void LoopPump::Pump() {
    // Cleared before the messages run, so a wake-up during the run posts another pump and is not
    // lost.
    posted_.store(false);
    HWND window = static_cast<HWND>(peer_);
    TApplication::Guard([] { loop::MainLoop().ProcessMessages(); });
    const auto due = loop::MainLoop().NextTimerDue();
    if (!due) {
        ::KillTimer(window, kDueTimer);
        return;
    }
    // Rounded up: 0.4 ms left becomes 1 ms, where cutting it to 0 would post pump after pump until
    // the time came.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*due - loop::TMessageLoop::TClock::now());
    if (wait.count() <= 0) {
        if (!posted_.exchange(true)) ::PostMessageW(window, kPumpMessage, 0, 0);
        return;
    }
    ::SetTimer(window, kDueTimer, static_cast<UINT>(wait.count()), nullptr);
}

}  // namespace keydec
