/*
 * Runs small lambdas on real TThread workers and checks them from the waiting side: a wait on the
 * UI thread serves Synchronize calls, Terminate wakes a sleeping worker, and an exception thrown
 * by the body is kept for the waiter. A worker starts inside its constructor, so each test calls
 * WaitFor before it reads what the body wrote and before the captured locals go out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>

#include "platform/loop/Thread.h"

namespace keydec::loop {
namespace {

using namespace std::chrono_literals;

class TFunctionThread final : public TThread {
public:
    explicit TFunctionThread(std::function<void(TFunctionThread&)> Body) : FBody(std::move(Body)) {
        // FBody is already set here, and the class is final, so the new thread finds the Execute
        // below.
        Start();
    }
    ~TFunctionThread() override = default;
    using TThread::SleepUnlessTerminated;

protected:
    void Execute() override { FBody(*this); }

private:
    std::function<void(TFunctionThread&)> FBody;
};

TEST(ThreadTest, WaitForOnTheUiThreadServesTheWorkersHandOffs) {
    MainLoop().AttachToCurrentThread();
    int handOffs = 0;
    TFunctionThread worker([&](TFunctionThread&) {
        for (int i = 0; i < 3; ++i) TThread::Synchronize([&] { ++handOffs; });
    });
    worker.WaitFor();  // would never return if it did not run them
    EXPECT_TRUE(worker.Finished());
    EXPECT_EQ(handOffs, 3);
}

TEST(ThreadTest, TerminateCutsTheSleepShort) {
    std::atomic<bool> cutShort{false};
    TFunctionThread worker([&](TFunctionThread& self) {
        cutShort = !self.SleepUnlessTerminated(10s);
        EXPECT_TRUE(self.Terminated());
    });
    // The worker is still in its 10 s sleep after 30 ms, so the timed wait gives up and returns
    // false.
    EXPECT_FALSE(worker.WaitFor(30ms));
    const auto start = std::chrono::steady_clock::now();
    worker.Terminate();
    worker.WaitFor();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(cutShort);
}

TEST(ThreadTest, AnExceptionEndsTheThreadAndIsKept) {
    TFunctionThread worker([](TFunctionThread&) { throw std::runtime_error("boom"); });
    worker.WaitFor();
    ASSERT_TRUE(worker.FatalException());
    EXPECT_THROW(std::rethrow_exception(worker.FatalException()), std::runtime_error);
}

}  // namespace
}  // namespace keydec::loop
