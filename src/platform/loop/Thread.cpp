#include "platform/loop/Thread.h"

#include <algorithm>

namespace keydec::loop {

TThread::TThread() : FLoop(MainLoop()) {}

TThread::~TThread() {
    if (FThread.joinable()) {
        Terminate();
        FThread.join();
    }
}

void TThread::Start() {
    FThread = std::thread([this] { Run(); });
}

void TThread::Run() {
    try {
        Execute();
    } catch (...) {
        FFatal = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(FSleepMutex);
        FFinished.store(true, std::memory_order_release);
    }
    FSleepCond.notify_all();
    FLoop.NotifyWaiters();
}

void TThread::Terminate() {
    {
        std::lock_guard<std::mutex> lock(FSleepMutex);
        FTerminated.store(true, std::memory_order_release);
    }
    FSleepCond.notify_all();
}

void TThread::WaitFor() {
    if (FLoop.IsUiThread()) {
        FLoop.ServeHandOffsUntil([this] { return Finished(); }, std::nullopt);
        return;
    }
    std::unique_lock<std::mutex> lock(FSleepMutex);
    FSleepCond.wait(lock, [this] { return Finished(); });
}

bool TThread::WaitFor(std::chrono::milliseconds Timeout) {
    const auto deadline = TMessageLoop::TClock::now() + Timeout;
    if (FLoop.IsUiThread())
        return FLoop.ServeHandOffsUntil([this] { return Finished(); }, deadline);
    std::unique_lock<std::mutex> lock(FSleepMutex);
    return FSleepCond.wait_until(lock, deadline, [this] { return Finished(); });
}

std::exception_ptr TThread::FatalException() const { return Finished() ? FFatal : nullptr; }

void TThread::Synchronize(const std::function<void()>& Method) { MainLoop().Synchronize(Method); }

bool TThread::SleepUnlessTerminated(std::chrono::milliseconds Duration) {
    // A timed wait on a condition may end a millisecond or two late (the Windows build's thread
    // library rounds it up, twice), and a worker that sleeps between passes would lose that on
    // every pass. So the wait ends a little early and the rest is slept plainly; a stop asked
    // for in that rest is seen when it ends.
    constexpr auto kSlack = std::chrono::milliseconds(3);
    const auto deadline = std::chrono::steady_clock::now() + Duration;
    std::unique_lock<std::mutex> lock(FSleepMutex);
    if (FSleepCond.wait_until(lock, deadline - std::min(kSlack, Duration),
                              [this] { return Terminated(); }))
        return false;
    lock.unlock();
    std::this_thread::sleep_until(deadline);
    return !Terminated();
}

}  // namespace keydec::loop
