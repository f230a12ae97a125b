#include "platform/loop/Timer.h"

namespace keydec::loop {

TTimer::TTimer(TComponent* AOwner, TMessageLoop& Loop) : TComponent(AOwner), FLoop(Loop) {
    Restart();
    FLoop.AddTimer(this);
    FLoop.TimerChanged();
}

TTimer::~TTimer() { FLoop.RemoveTimer(this); }

void TTimer::Restart() {
    FDue = TMessageLoop::TClock::now() + std::chrono::milliseconds(FInterval);
}

void TTimer::SetInterval(std::uint32_t Milliseconds) {
    if (Milliseconds == FInterval) return;
    FInterval = Milliseconds;
    Restart();
    FLoop.TimerChanged();
}

void TTimer::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    Restart();
    FLoop.TimerChanged();
}

}  // namespace keydec::loop
