#pragma once
// A window timer (SetTimer): OnTimer runs on the user-interface thread every Interval
// milliseconds while Enabled, from the message loop (or a nested one), never from another
// thread.

#include <functional>

namespace keydec {

class TTimer {
public:
    TTimer(int interval, bool enabled);
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    int Interval() const { return interval_; }
    void SetInterval(int ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    std::function<void()> OnTimer;

private:
    friend struct TimerWindow;  // the window whose WM_TIMER runs OnTimer

    int interval_;
    bool enabled_ = false;
};

}  // namespace keydec
