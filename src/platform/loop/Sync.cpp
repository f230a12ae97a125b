/*
 * Builds events from a flag, a mutex and a condition variable. Because waits test the flag, a
 * SetEvent that comes before the wait is not missed, and spurious wake-ups are ignored.
 */
#include "platform/loop/Sync.h"

namespace keydec::loop {

TEvent::TEvent(bool ManualReset, bool InitialState)
    : FManualReset(ManualReset), FSignalled(InitialState) {}

void TEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FSignalled = true;
    }
    if (FManualReset)
        FCond.notify_all();
    else
        FCond.notify_one();
}

void TEvent::ResetEvent() {
    std::lock_guard<std::mutex> lock(FMutex);
    FSignalled = false;
}

void TEvent::WaitFor() {
    std::unique_lock<std::mutex> lock(FMutex);
    FCond.wait(lock, [this] { return FSignalled; });
    if (!FManualReset) FSignalled = false;
}

bool TEvent::WaitFor(std::chrono::milliseconds Timeout) {
    std::unique_lock<std::mutex> lock(FMutex);
    // On timeout the flag is tested once more, so false means it was still clear and nothing was
    // consumed.
    if (!FCond.wait_for(lock, Timeout, [this] { return FSignalled; })) return false;
    if (!FManualReset) FSignalled = false;
    return true;
}

}  // namespace keydec::loop
