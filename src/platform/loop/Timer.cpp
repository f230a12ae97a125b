/*
 * Keeps a timer's due time in step with its settings, while the loop does the firing. Each real
 * change counts a full interval from now, then calls the wake hook so a pump can re-arm.
 */
#include "platform/loop/Timer.h"

namespace keydec::loop {

TLoopTimer::TLoopTimer(TComponent* AOwner, TMessageLoop& Loop) : TComponent(AOwner), FLoop(Loop) {
    Restart();
    FLoop.AddTimer(this);
    FLoop.TimerChanged();
}

TLoopTimer::~TLoopTimer() { FLoop.RemoveTimer(this); }

void TLoopTimer::Restart() {
    FDue = TMessageLoop::TClock::now() + std::chrono::milliseconds(FInterval);
}

void TLoopTimer::SetInterval(std::uint32_t Milliseconds) {
    if (Milliseconds == FInterval) return;
    FInterval = Milliseconds;
    Restart();
    FLoop.TimerChanged();
}

void TLoopTimer::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    Restart();
    FLoop.TimerChanged();
}

}  // namespace keydec::loop
