/*
 * Runs the OnTimer callbacks from WM_TIMER messages, all received by one message-only window that
 * is created when the first timer starts. The timer's address serves as its identifier, and the
 * Live set tells whether that address still belongs to a timer.
 */
#include "app/shims/TTimer.h"

#include <algorithm>
#include <set>

#include "Win32Shims.h"
#include "app/shims/TApplication.h"

namespace keydec {

using namespace win32;

namespace {
constexpr wchar_t kTimerClass[] = L"keydecTimers";
}

// The hidden window of the thread's timers: each timer's identifier is its address.
struct TimerPeer {
    static std::set<TTimer*>& Live() {
        static std::set<TTimer*> timers;
        return timers;
    }

    static HWND Window() {
        static HWND window = [] {
            RegisterClassOnce(kTimerClass, Proc);
            return ::CreateWindowExW(0, kTimerClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     Instance(), nullptr);
        }();
        return window;
    }

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message != WM_TIMER) return ::DefWindowProcW(window, message, wparam, lparam);
        auto* timer = reinterpret_cast<TTimer*>(wparam);
        // KillTimer does not remove a WM_TIMER already in the queue, so one can arrive for a
        // stopped or destroyed timer. The set is asked before the pointer is followed.
        if (Live().count(timer) != 0 && timer->enabled_) {
            TApplication::Guard([timer] {
                if (timer->OnTimer) timer->OnTimer();
            });
        }
        return 0;
    }

    // Setting a timer whose identifier is already running replaces it, so no Stop is needed first.
    // A negative interval becomes 0, which Windows raises to its minimum.
    static void Start(TTimer* timer) {
        ::SetTimer(Window(), reinterpret_cast<UINT_PTR>(timer),
                   static_cast<UINT>(std::max(timer->interval_, 0)), nullptr);
    }
    static void Stop(TTimer* timer) { ::KillTimer(Window(), reinterpret_cast<UINT_PTR>(timer)); }
};

TTimer::TTimer(int interval, bool enabled) : interval_(interval) {
    TimerPeer::Live().insert(this);
    SetEnabled(enabled);
}

TTimer::~TTimer() {
    if (enabled_) TimerPeer::Stop(this);
    TimerPeer::Live().erase(this);
}

void TTimer::SetInterval(int ms) {
    interval_ = ms;
    if (enabled_) TimerPeer::Start(this);  // counts afresh
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled) {
        TimerPeer::Start(this);
    } else {
        TimerPeer::Stop(this);
    }
}

}  // namespace keydec
