/*
 * Tests the message loop that carries work from worker threads to the UI thread and fires timers;
 * the test's own thread plays the UI thread. A worker's Synchronize wakes the loop and blocks
 * until ProcessMessages has run the method. WaitMessage sleeps until there is a hand-off, a due
 * timer or a Wake. The timing checks leave slack for scheduling.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/loop/MessageLoop.h"
#include "platform/loop/Timer.h"

namespace keydec::loop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts the CPU time of the whole process, so sleeping adds almost nothing while a busy wait in
// any thread shows.
std::chrono::nanoseconds ProcessCpuTime() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// Runs the loop as the command line does until Done holds or a second has passed.
template <class Pred>
bool RunUntil(TMessageLoop& loop, Pred Done) {
    // The deadline is itself a timer on the loop under test, so it also wakes WaitMessage and a
    // lost hand-off fails the test after a second instead of hanging it.
    TLoopTimer deadline(nullptr, loop);
    deadline.SetInterval(1000);
    bool late = false;
    deadline.OnTimer = [&](TLoopTimer*) { late = true; };
    while (!Done() && !late) {
        loop.ProcessMessages();
        // Done is asked again because ProcessMessages may just have met it; waiting then would
        // sleep until the deadline for nothing.
        if (!Done() && !late) loop.WaitMessage();
    }
    return Done();
}

TEST(MessageLoopTest, SynchronizeRunsOnTheUiThreadAndWaitsForIt) {
    TMessageLoop loop;
    std::thread::id ranOn;
    bool ran = false;
    std::atomic<bool> returned{false};
    bool ranBeforeReturn = false;
    std::thread worker([&] {
        loop.Synchronize([&] {
            ranOn = std::this_thread::get_id();
            // Were Synchronize to return without waiting, returned could already be true here. It
            // is atomic because the two threads share it with no other ordering.
            ranBeforeReturn = !returned;
            ran = true;
        });
        returned = true;
    });
    EXPECT_TRUE(RunUntil(loop, [&] { return ran; }));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(ranBeforeReturn);
}

TEST(MessageLoopTest, AnExceptionInTheMethodIsRaisedAgainInTheWorker) {
    TMessageLoop loop;
    bool ran = false;
    bool caught = false;
    std::thread worker([&] {
        try {
            loop.Synchronize([&] {
                ran = true;
                throw std::runtime_error("handler failed");
            });
        } catch (const std::runtime_error& e) {
            caught = std::string(e.what()) == "handler failed";
        }
    });
    EXPECT_TRUE(RunUntil(loop, [&] { return ran; }));
    // caught is written by the worker, so it is read only after the join.
    worker.join();
    EXPECT_TRUE(caught);
}

TEST(MessageLoopTest, SynchronizeOnTheUiThreadRunsAtOnce) {
    TMessageLoop loop;
    bool ran = false;
    loop.Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// The windows' way: the hook only posts, and the UI thread's own loop runs the pump.
TEST(MessageLoopTest, TheWakeHookLetsAnotherLoopServeTheHandOffs) {
    TMessageLoop loop;
    std::mutex m;
    std::condition_variable posted;
    int wakes = 0;
    // The hook is called on the worker's thread, so the counter needs the lock.
    loop.SetWakeHook([&] {
        std::lock_guard<std::mutex> lock(m);
        ++wakes;
        posted.notify_all();
    });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        loop.Synchronize([] {});
        done = true;
    });
    {
        std::unique_lock<std::mutex> lock(m);
        // Waiting on the count, not just on the notification, means that a wake sent before this
        // wait starts is not lost.
        ASSERT_TRUE(posted.wait_for(lock, 2s, [&] { return wakes > 0; }));
    }
    loop.ProcessMessages();
    worker.join();
    EXPECT_TRUE(done);
    // The hook refers to m, posted and wakes, which are destroyed before loop, so it is removed
    // first.
    loop.SetWakeHook(nullptr);
}

TEST(MessageLoopTest, TheHookHearsOfTimerChanges) {
    TMessageLoop loop;
    int wakes = 0;
    loop.SetWakeHook([&] { ++wakes; });
    TLoopTimer timer(nullptr, loop);
    const int afterCreate = wakes;
    timer.SetInterval(100);
    timer.SetEnabled(false);
    EXPECT_GT(afterCreate, 0);
    // One wake for SetInterval and one for SetEnabled; a loop driven from outside needs both to
    // set its own wait anew.
    EXPECT_EQ(wakes, afterCreate + 2);
    EXPECT_FALSE(loop.NextTimerDue());
    timer.SetEnabled(true);
    ASSERT_TRUE(loop.NextTimerDue());
    EXPECT_LE(*loop.NextTimerDue(), Clock::now() + 100ms);
}

TEST(MessageLoopTest, WaitMessageSleepsUntilTheTimerIsDueWithoutBurningTime) {
    TMessageLoop loop;
    TLoopTimer timer(nullptr, loop);
    timer.SetInterval(80);
    int ticks = 0;
    timer.OnTimer = [&](TLoopTimer* sender) {
        EXPECT_EQ(sender, &timer);
        ++ticks;
    };
    const auto start = Clock::now();
    const auto cpu = ProcessCpuTime();
    // WaitMessage may return before the timer is due, for instance on a wake left from setting it
    // up, so the loop goes by the ticks.
    while (ticks == 0) {
        loop.WaitMessage();
        loop.ProcessMessages();
    }
    EXPECT_GE(Clock::now() - start, 75ms);
    // Spinning through the 80 ms would cost about that much CPU time, well over the 20 ms allowed.
    EXPECT_LT(ProcessCpuTime() - cpu, 20ms);
}

TEST(MessageLoopTest, MissedTicksAreMergedAndADisabledTimerIsQuiet) {
    TMessageLoop loop;
    TLoopTimer timer(nullptr, loop);
    timer.SetInterval(10);
    int ticks = 0;
    timer.OnTimer = [&](TLoopTimer*) { ++ticks; };
    std::this_thread::sleep_for(60ms);
    // About six intervals of 10 ms have passed, yet one call gives one tick.
    loop.ProcessMessages();
    EXPECT_EQ(ticks, 1);
    loop.ProcessMessages();
    EXPECT_EQ(ticks, 1) << "the next tick is an interval later";
    timer.SetEnabled(false);
    std::this_thread::sleep_for(30ms);
    loop.ProcessMessages();
    EXPECT_EQ(ticks, 1);
}

TEST(MessageLoopTest, ATimerHandlerMayDestroyItsTimer) {
    TMessageLoop loop;
    auto timer = std::make_unique<TLoopTimer>(nullptr, loop);
    timer->SetInterval(1);
    // The timer is gone when the handler returns, so the loop must not touch it after the call.
    timer->OnTimer = [&](TLoopTimer*) { timer.reset(); };
    std::this_thread::sleep_for(5ms);
    loop.ProcessMessages();
    EXPECT_EQ(timer, nullptr);
    EXPECT_FALSE(loop.NextTimerDue());
}

TEST(MessageLoopTest, WakeEndsWaitMessageFromAnotherThread) {
    TMessageLoop loop;
    std::thread waker([&] {
        std::this_thread::sleep_for(30ms);
        loop.Wake();
    });
    const auto start = Clock::now();
    loop.WaitMessage();  // no timer, no hand-off: only Wake ends it
    EXPECT_GE(Clock::now() - start, 25ms);
    waker.join();
}

}  // namespace
}  // namespace keydec::loop
