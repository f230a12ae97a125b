// Waitable events and locks with the names and rules of the Win32 event objects and critical
// sections that the serial component was designed around, over the standard library.
//
// Threading: every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace keydec::loop {

// An event is either signalled or clear. A manual-reset event stays signalled until
// ResetEvent and releases every waiter; an auto-reset event releases one waiter and clears
// itself as that waiter returns (a SetEvent on a signalled auto-reset event is lost).
class TEvent {
public:
    explicit TEvent(bool ManualReset, bool InitialState = false);
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // Waits without a time limit until the event is signalled.
    void WaitFor();
    // Waits at most Timeout; true when the event was signalled.
    bool WaitFor(std::chrono::milliseconds Timeout);
    bool IsManualReset() const { return FManualReset; }

private:
    const bool FManualReset;
    bool FSignalled;
    std::mutex FMutex;
    std::condition_variable FCond;
};

// A non-recursive lock with the critical-section names; also BasicLockable, so
// std::lock_guard<TCriticalSection> works.
class TCriticalSection {
public:
    void Enter() { FMutex.lock(); }
    void Leave() { FMutex.unlock(); }
    void lock() { FMutex.lock(); }
    void unlock() { FMutex.unlock(); }

private:
    std::mutex FMutex;
};

}  // namespace keydec::loop
