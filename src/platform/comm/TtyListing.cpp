#include "platform/comm/TtyListing.h"

#include <sched.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>

#include "platform/ending/EndSignals.h"

namespace keydec::comm {

namespace {

constexpr int kFree = -1;
constexpr int kFilling = -2;
constexpr int kGivingBack = -3;  // a handler holds it

struct TSlot {
    std::atomic<int> Fd{kFree};
    TTtySettings Found;  // written while Fd is kFilling, read while it is a descriptor
};

std::array<TSlot, 32> gTtys;
static_assert(std::atomic<int>::is_always_lock_free);

// What a close does, less the wait for the bytes still queued: those are dropped rather than
// sent at a speed they were not written for. Then the exclusive use goes, so that the next
// program can open the port while something else keeps the line open.
void GiveBackTtys() {
    const int saved = errno;
    for (auto& slot : gTtys) {
        int fd = slot.Fd.load();
        if (fd < 0 || !slot.Fd.compare_exchange_strong(fd, kGivingBack)) continue;
        tcflush(fd, TCOFLUSH);
        RestoreTtySettings(fd, slot.Found);
        ioctl(fd, TIOCNXCL);
        slot.Fd.store(fd);
    }
    errno = saved;
}

}  // namespace

TListedTty::TListedTty(int Fd, const TTtySettings& Found) : FFd(Fd) {
    // Held before the tty is listed, so that a listed tty always has the handler with it.
    ending::HoldEndSignals(GiveBackTtys);
    for (std::size_t i = 0; i < gTtys.size(); ++i) {
        int free = kFree;
        if (gTtys[i].Fd.compare_exchange_strong(free, kFilling)) {
            gTtys[i].Found = Found;
            gTtys[i].Fd.store(Fd);
            FSlot = static_cast<int>(i);
            return;
        }
    }
    ending::ReleaseEndSignals();
}

void TListedTty::Unlist() {
    if (FSlot < 0) return;
    std::atomic<int>& listed = gTtys[static_cast<std::size_t>(FSlot)].Fd;
    int fd = FFd;
    while (!listed.compare_exchange_weak(fd, kFree)) {
        fd = FFd;
        sched_yield();  // a handler on another thread; the process ends right after it
    }
    FSlot = -1;
    ending::ReleaseEndSignals();
}

}  // namespace keydec::comm
