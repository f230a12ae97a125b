/*
 * Keeps a table of cleanups and a count of holds. The first hold installs the handler and the last
 * release removes it, both under a mutex. The handler takes no lock: it walks the atomic table,
 * then raises its signal again.
 */
#include <signal.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

#include "platform/ending/EndSignals.h"

namespace keydec::ending {
namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Slots are filled but never emptied, so a cleanup stays listed after its hold is released.
std::array<std::atomic<TEndCleanup>, 8> gCleanups{};
static_assert(std::atomic<TEndCleanup>::is_always_lock_free);

std::mutex gMutex;
int gHolds = 0;                                         // under gMutex
std::array<bool, std::size(kEndSignals)> gInstalled{};  // under gMutex

extern "C" void EndAfterCleanups(int Signal) {
    RunEndCleanups();
    ::signal(Signal, SIG_DFL);
    ::raise(Signal);  // delivered once the handler returns, with the default action
}

}  // namespace

void RunEndCleanups() {
    for (const auto& slot : gCleanups)
        if (const TEndCleanup cleanup = slot.load()) cleanup();
}

void HoldEndSignals(TEndCleanup Cleanup) {
    std::lock_guard lock(gMutex);
    for (auto& slot : gCleanups) {
        TEndCleanup none = nullptr;
        // Stops at the slot already holding Cleanup or at the first empty one, before the handler
        // is installed, so a signal arriving then finds it.
        if (slot.load() == Cleanup || slot.compare_exchange_strong(none, Cleanup)) break;
    }
    if (gHolds++ > 0) return;
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        struct sigaction old {};
        gInstalled[i] = false;
        if (::sigaction(kEndSignals[i], nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
            (old.sa_flags & SA_SIGINFO) != 0) {
            continue;
        }
        struct sigaction ours {};
        ours.sa_handler = EndAfterCleanups;
        sigemptyset(&ours.sa_mask);
        // Blocks the other end signals on this thread while the handler runs, so none interrupts a
        // cleanup halfway.
        for (int s : kEndSignals) sigaddset(&ours.sa_mask, s);
        gInstalled[i] = ::sigaction(kEndSignals[i], &ours, nullptr) == 0;
    }
}

void ReleaseEndSignals() {
    std::lock_guard lock(gMutex);
    // With two holds, the first release leaves 1 and returns; the second reaches 0 and goes on.
    if (--gHolds > 0) return;
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        if (!gInstalled[i]) continue;
        gInstalled[i] = false;
        // A handler the program has put in since is its own to keep.
        struct sigaction now {};
        if (::sigaction(kEndSignals[i], nullptr, &now) == 0 && now.sa_handler == EndAfterCleanups)
            ::signal(kEndSignals[i], SIG_DFL);
    }
}

}  // namespace keydec::ending
