// A thread object with the TThread interface (Execute, Terminate, WaitFor, Synchronize) that
// the serial component's workers derive from.
//
// A derived class overrides Execute and calls Start() as the last statement of its
// constructor, so the thread runs only once the object is completely set up; such a class
// must be final. Destroy the object only after WaitFor has returned.
//
// Threading contract:
//   the owner's thread: Start, Terminate, WaitFor, the destructor
//   the thread itself:  Execute, Terminated, SleepUnlessTerminated, Synchronize
// WaitFor called on the UI thread keeps running the hand-offs of every worker while it
// waits, so a worker inside Synchronize can finish and end.
// An exception that leaves Execute ends the thread; it is kept in FatalException().
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/loop/MessageLoop.h"

namespace keydec::loop {

class TThread {
public:
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    virtual ~TThread();

    // The stop request: sets Terminated and ends a SleepUnlessTerminated early.
    void Terminate();
    bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }

    // Waits for Execute to end.
    void WaitFor();
    // Waits at most Timeout; true when Execute has ended.
    bool WaitFor(std::chrono::milliseconds Timeout);
    bool Finished() const { return FFinished.load(std::memory_order_acquire); }

    std::exception_ptr FatalException() const;

    // The hand-off to the UI thread of MainLoop().
    static void Synchronize(const std::function<void()>& Method);

protected:
    TThread();
    void Start();
    virtual void Execute() = 0;
    // Sleeps for Duration or until Terminate is called; false when it was cut short.
    bool SleepUnlessTerminated(std::chrono::milliseconds Duration);

private:
    void Run();

    TMessageLoop& FLoop;
    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::exception_ptr FFatal;  // written before FFinished, read after
    std::mutex FSleepMutex;
    std::condition_variable FSleepCond;
};

}  // namespace keydec::loop
