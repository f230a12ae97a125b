/*
 * Runs OnTimer from a heap-allocated QTimer held behind an untyped pointer, which Timer() casts
 * back.
 */
#include "app/shims/TTimer.h"

#include <QTimer>

namespace keydec {

namespace {
QTimer& Timer(void* timer) { return *static_cast<QTimer*>(timer); }
}  // namespace

TTimer::TTimer(int interval, bool enabled) : interval_(interval), timer_(new QTimer) {
    QTimer& timer = Timer(timer_);
    timer.setInterval(interval);
    timer.setTimerType(Qt::PreciseTimer);
    // The lambda holds this, so the object must stay at its address while the QTimer lives.
    QObject::connect(&timer, &QTimer::timeout, [this] {
        if (OnTimer) OnTimer();
    });
    SetEnabled(enabled);
}

TTimer::~TTimer() { delete &Timer(timer_); }

void TTimer::SetInterval(int ms) {
    interval_ = ms;
    Timer(timer_).setInterval(ms);
}

void TTimer::SetEnabled(bool enabled) {
    // Enabling a running timer returns here, so its current interval is not started afresh.
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled) {
        Timer(timer_).start();
    } else {
        Timer(timer_).stop();
    }
}

}  // namespace keydec
