/*
 * Tests TEvent in its two kinds: an auto-reset event lets one waiter through per set and clears
 * itself, while a manual-reset event stays set until ResetEvent. WaitFor reports whether the event
 * was obtained in time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/loop/Sync.h"

namespace keydec::loop {
namespace {

using namespace std::chrono_literals;

TEST(EventTest, AutoResetReleasesOneWaiterAndClears) {
    TEvent event(false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (event.WaitFor(2s)) ++released;
        });
    // Gives both threads time to start waiting, so the first set meets two waiters and must pick
    // one.
    std::this_thread::sleep_for(50ms);
    event.SetEvent();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(released.load(), 1);
    event.SetEvent();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released.load(), 2);
    EXPECT_FALSE(event.WaitFor(0ms)) << "each set released one waiter and was used up";
}

TEST(EventTest, ManualResetStaysSetUntilReset) {
    TEvent event(true, true);
    EXPECT_TRUE(event.WaitFor(0ms));
    EXPECT_TRUE(event.WaitFor(0ms));
    event.ResetEvent();
    EXPECT_FALSE(event.WaitFor(20ms));
}

TEST(EventTest, SettingASetAutoResetEventIsLost) {
    TEvent event(false);
    event.SetEvent();
    event.SetEvent();
    // Sets are not counted: two in a row satisfy one wait.
    EXPECT_TRUE(event.WaitFor(0ms));
    EXPECT_FALSE(event.WaitFor(0ms));
}

}  // namespace
}  // namespace keydec::loop
