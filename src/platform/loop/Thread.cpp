#include "platform/loop/Thread.h"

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
    std::unique_lock<std::mutex> lock(FSleepMutex);
    return !FSleepCond.wait_for(lock, Duration, [this] { return Terminated(); });
}

}  // namespace keydec::loop
