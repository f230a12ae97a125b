/*
 * Runs work from other threads, and timers, on one UI thread. Synchronize queues a pointer to a
 * record on its own stack and sleeps on FDoneCond; RunOneHandOff, reached from ProcessMessages or
 * ServeHandOffsUntil, executes it and marks it done. FMutex guards the queue, the wake flag, the
 * hook and the thread id, and is released while a handed-off function runs. The timer list has no
 * lock, being touched on the UI thread alone.
 */
#include "platform/loop/MessageLoop.h"

#include <algorithm>

#include "platform/loop/Timer.h"

namespace keydec::loop {

TMessageLoop::TMessageLoop() : FUiThread(std::this_thread::get_id()) {}

TMessageLoop::~TMessageLoop() = default;

void TMessageLoop::AttachToCurrentThread() {
    std::lock_guard<std::mutex> lock(FMutex);
    FUiThread = std::this_thread::get_id();
}

bool TMessageLoop::IsUiThread() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FUiThread == std::this_thread::get_id();
}

void TMessageLoop::Synchronize(const std::function<void()>& Method) {
    if (IsUiThread()) {
        Method();
        return;
    }
    // The queue holds a pointer to this local, which stays valid because the function cannot
    // return before Done is set.
    THandOff handOff{&Method, nullptr};
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FQueue.push_back(&handOff);
    }
    FCond.notify_all();
    CallWakeHook();
    std::unique_lock<std::mutex> lock(FMutex);
    FDoneCond.wait(lock, [&] { return handOff.Done; });
    if (handOff.Error) std::rethrow_exception(handOff.Error);
}

void TMessageLoop::SetWakeHook(TWakeHook Hook) {
    std::lock_guard<std::mutex> lock(FMutex);
    FWakeHook = std::move(Hook);
}

void TMessageLoop::CallWakeHook() {
    TWakeHook hook;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // The hook is called on a copy, outside the lock, so it may use members that take FMutex,
        // such as SetWakeHook.
        hook = FWakeHook;
    }
    if (hook) hook();
}

void TMessageLoop::Wake() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FWoken = true;
    }
    FCond.notify_all();
    CallWakeHook();
}

bool TMessageLoop::RunOneHandOff(std::unique_lock<std::mutex>& lock) {
    if (FQueue.empty()) return false;
    THandOff* handOff = FQueue.front();
    FQueue.pop_front();
    // Unlocked so that Method can call Synchronize or Wake, and other workers can queue, while it
    // runs.
    lock.unlock();
    std::exception_ptr error;
    try {
        (*handOff->Method)();
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    // Set under the lock: once Done is visible and the lock is free, the waiting caller may return
    // and its record is gone.
    handOff->Error = error;
    handOff->Done = true;
    FDoneCond.notify_all();
    return true;
}

void TMessageLoop::ProcessMessages() {
    {
        std::unique_lock<std::mutex> lock(FMutex);
        while (RunOneHandOff(lock)) {
        }
    }
    FireDueTimers();
}

void TMessageLoop::FireDueTimers() {
    const auto now = TClock::now();
    const std::vector<TLoopTimer*> timers = FTimers;  // a handler may add or remove timers
    for (TLoopTimer* timer : timers) {
        auto registered = [&] {
            return std::find(FTimers.begin(), FTimers.end(), timer) != FTimers.end();
        };
        // The registration test must come first: an earlier handler may have destroyed this timer,
        // and the test compares only its address.
        if (!registered() || !timer->Running() || timer->FInHandler || timer->FDue > now) continue;
        const auto interval = std::chrono::milliseconds(timer->FInterval);
        timer->FDue += interval;
        // With an interval of 100, a timer due at 1000 and served at 1050 is next due at 1100,
        // keeping its rhythm; served at 1350, it moves to 1450.
        if (timer->FDue <= now) timer->FDue = now + interval;  // merge missed ticks
        if (!timer->OnTimer) continue;
        timer->FInHandler = true;
        try {
            timer->OnTimer(timer);
        } catch (...) {
            if (registered()) timer->FInHandler = false;
            throw;
        }
        if (registered()) timer->FInHandler = false;
    }
}

std::optional<TMessageLoop::TClock::time_point> TMessageLoop::NextTimerDue() const {
    std::optional<TClock::time_point> due;
    for (const TLoopTimer* timer : FTimers) {
        // A timer inside its handler cannot fire again yet, so counting it would make a nested
        // wait return at once, over and over.
        if (!timer->Running() || timer->FInHandler) continue;
        if (!due || timer->FDue < *due) due = timer->FDue;
    }
    return due;
}

void TMessageLoop::WaitMessage() {
    const auto due = NextTimerDue();
    std::unique_lock<std::mutex> lock(FMutex);
    auto ready = [this] { return !FQueue.empty() || FWoken; };
    if (due)
        FCond.wait_until(lock, *due, ready);
    else
        FCond.wait(lock, ready);
    // Cleared whatever ended the wait, so several Wake() calls before this point count as one.
    FWoken = false;
}

bool TMessageLoop::ServeHandOffsUntil(const std::function<bool()>& Done,
                                      std::optional<TClock::time_point> Deadline) {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        if (Done()) return true;
        if (RunOneHandOff(lock)) continue;
        if (!Deadline) {
            FCond.wait(lock);
        } else if (FCond.wait_until(lock, *Deadline) == std::cv_status::timeout) {
            // Hand-offs queued right at the deadline still run, and Done gets a last check after
            // them.
            while (RunOneHandOff(lock)) {
            }
            return Done();
        }
    }
}

// Passing through the lock, even with nothing to do inside, means a waiter has either not yet
// tested Done or is already asleep; otherwise the notification could fall between the two and be
// lost.
void TMessageLoop::NotifyWaiters() {
    { std::lock_guard<std::mutex> lock(FMutex); }
    FCond.notify_all();
}

void TMessageLoop::AddTimer(TLoopTimer* Timer) { FTimers.push_back(Timer); }

void TMessageLoop::RemoveTimer(TLoopTimer* Timer) {
    FTimers.erase(std::remove(FTimers.begin(), FTimers.end(), Timer), FTimers.end());
}

void TMessageLoop::TimerChanged() { CallWakeHook(); }

TMessageLoop& MainLoop() {
    // Never destroyed: workers and timers of static objects may still use it at exit.
    static TMessageLoop* loop = new TMessageLoop;
    return *loop;
}

}  // namespace keydec::loop
