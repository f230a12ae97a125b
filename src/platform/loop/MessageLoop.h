// The message queue of the user-interface thread, and the plain message loop of the command
// line.
//
// One thread of the program is its user-interface (UI) thread: for MainLoop() the thread that
// first asked for it, or the one that last called AttachToCurrentThread(). Worker threads
// hand functions to it with Synchronize. The UI thread runs them
//   - when it processes messages: ProcessMessages(), called by the command line's own loop,
//     or by the windows from the pump that the wake hook asks Qt to run;
//   - while it waits for a worker in TThread::WaitFor.
// Timers (TLoopTimer) belong to a loop too and fire in ProcessMessages.
//
// Threading contract:
//   any thread:     Synchronize, Wake, IsUiThread, SetWakeHook
//   UI thread only: ProcessMessages, WaitMessage, NextTimerDue, and everything about TLoopTimer
//   AttachToCurrentThread: the thread that is to be the UI thread, before workers start
//
// Driving it without Qt (the command line):
//     while (waiting) { loop.ProcessMessages(); if (waiting) loop.WaitMessage(); }
// Driving it from Qt: set a wake hook that posts a queued call to the UI thread, e.g.
//     loop.SetWakeHook([obj] { QMetaObject::invokeMethod(obj, pump, Qt::QueuedConnection); });
// where pump runs loop.ProcessMessages() and then (re)arms a single-shot QTimer for
// loop.NextTimerDue() if it has a value. The hook is called from any thread, often from a
// worker, so it must only post; it must not run the loop itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace keydec::loop {

class TLoopTimer;
class TThread;

class TMessageLoop {
public:
    using TClock = std::chrono::steady_clock;
    using TWakeHook = std::function<void()>;

    // The constructing thread becomes the loop's UI thread.
    TMessageLoop();
    TMessageLoop(const TMessageLoop&) = delete;
    TMessageLoop& operator=(const TMessageLoop&) = delete;
    ~TMessageLoop();

    // Makes the calling thread the UI thread.
    void AttachToCurrentThread();
    bool IsUiThread() const;

    // Runs Method on the UI thread and returns when it has run; an exception it throws is
    // thrown again here. Called on the UI thread itself, it runs Method at once.
    void Synchronize(const std::function<void()>& Method);

    // Called, from whatever thread caused it, when a hand-off is queued, when Wake() is
    // called and when a timer of this loop is enabled, disabled or given a new interval.
    // An empty hook removes it.
    void SetWakeHook(TWakeHook Hook);

    // Ends the current or the next WaitMessage() early (any thread).
    void Wake();

    // Runs every queued hand-off, then every timer that is due (each at most once).
    // An exception from a timer handler leaves this function; the rest stays pending.
    void ProcessMessages();

    // Sleeps until a hand-off is queued, Wake() is called or the next timer is due; returns
    // at once if one of these is already the case. It runs nothing itself.
    void WaitMessage();

    // When the earliest running timer is due; empty when no timer runs.
    std::optional<TClock::time_point> NextTimerDue() const;

private:
    friend class TLoopTimer;
    friend class TThread;

    struct THandOff {
        const std::function<void()>* Method;
        std::exception_ptr Error;
        bool Done = false;
    };

    void CallWakeHook();
    bool RunOneHandOff(std::unique_lock<std::mutex>& lock);
    void FireDueTimers();
    // Serves hand-offs on the UI thread until Done() holds or Deadline passes; Done is
    // evaluated under the loop's lock, and whoever makes it true calls NotifyWaiters().
    bool ServeHandOffsUntil(const std::function<bool()>& Done,
                            std::optional<TClock::time_point> Deadline);
    void NotifyWaiters();

    void AddTimer(TLoopTimer* Timer);
    void RemoveTimer(TLoopTimer* Timer);
    void TimerChanged();

    mutable std::mutex FMutex;
    std::condition_variable FCond;      // hand-off queued, waiter notified, Wake()
    std::condition_variable FDoneCond;  // a hand-off has run
    std::deque<THandOff*> FQueue;
    bool FWoken = false;
    TWakeHook FWakeHook;
    std::thread::id FUiThread;

    std::vector<TLoopTimer*> FTimers;  // UI thread only
};

// The loop of the program's UI thread; the serial component and TThread use it.
TMessageLoop& MainLoop();

}  // namespace keydec::loop
