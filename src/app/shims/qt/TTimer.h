#pragma once
// A window timer: OnTimer runs on the user-interface thread every Interval milliseconds while
// Enabled, from the event loop (or a nested one), never from another thread.

#include <QTimer>
#include <functional>

namespace keydec {

class TTimer {
public:
    TTimer(int interval, bool enabled);

    int Interval() const { return timer_.interval(); }
    void SetInterval(int ms) { timer_.setInterval(ms); }
    bool Enabled() const { return timer_.isActive(); }
    void SetEnabled(bool enabled);

    std::function<void()> OnTimer;

private:
    QTimer timer_;
};

}  // namespace keydec
