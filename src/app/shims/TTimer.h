#pragma once
// A window timer: OnTimer runs on the user-interface thread every Interval milliseconds while
// Enabled, from the event loop (or a nested one), never from another thread.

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
    friend struct TimerPeer;  // the toolkit's timer, which runs OnTimer

    int interval_;
    bool enabled_ = false;
    void* timer_ = nullptr;  // the toolkit's own timer, where it has one per TTimer
};

}  // namespace keydec
