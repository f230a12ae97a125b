/*
 * Opens a Linux tty exclusively and runs it as a driver device with a thread of its own. The
 * thread sleeps in poll without the lock, then takes the lock to move received bytes into the
 * queue, pass on a pending write and compare the modem lines and error counters with the last
 * look. Calls from other threads change the shared state under the same lock and wake the thread
 * through an eventfd. The destructor stops the thread before it drains, restores and closes the
 * tty.
 */
#include "platform/comm/TermiosComm.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/comm/CommDriver.h"
#include "platform/comm/TermiosSettings.h"
#include "platform/comm/TermiosSpeed.h"
#include "platform/comm/TtyListing.h"
#include "text/Text.h"

namespace keydec::comm {
namespace {

std::uint32_t ErrorFromErrno(int e) {
    switch (e) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EBUSY:
        case EWOULDBLOCK:
            return ERROR_ACCESS_DENIED;
        case ENOTTY:
        case EINVAL:
            return ERROR_INVALID_FUNCTION;
        case EIO:
            return ERROR_DEVICE_NOT_CONNECTED;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// The events that only a periodic look can find. While the mask asks for none of them, the thread
// sleeps without a timeout.
constexpr std::uint32_t kWatchedEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING | EV_BREAK | EV_ERR;
constexpr int kWatchMilliseconds = 50;
// Received bytes left to gather in the tty after each pick-up, in characters' time.
constexpr int kGatherChars = 64;

class TTermiosDevice final : public TCommDriver {
public:
    TTermiosDevice(int Fd, int WakeFd, const TTtySettings& Found)
        : TCommDriver(std::make_shared<std::mutex>()),
          FFd(Fd),
          FWakeFd(WakeFd),
          FFound(Found),
          FListed(Fd, Found) {
        // The probes decide what WatchLine can look at later. Their readings are also the starting
        // point, so only changes after opening count as events.
        int modem = 0;
        FHasModem = ioctl(FFd, TIOCMGET, &modem) == 0;
        FHasCounts = ioctl(FFd, TIOCGICOUNT, &FCounts) == 0;
        if (FHasModem) FModem = modem;
        // The hooks expect the mutex to be held, even here where no other thread knows the device
        // yet.
        std::lock_guard<std::mutex> lock(Lock());
        LineApply(State());
    }

    // Separate from the constructor, so that Run() starts on a fully built object.
    void StartThread() {
        FThread = std::thread([this] { Run(); });
    }

    ~TTermiosDevice() override {
        {
            // The kick ends a poll or pause of the thread, which then sees FStop. The join must
            // come after the lock is released, because Run() needs the lock to get that far.
            std::lock_guard<std::mutex> lock(Lock());
            FStop = true;
            LineKick();
        }
        if (FThread.joinable()) FThread.join();
        // Bytes the tty still holds would keep close() waiting on a line that is gone or
        // was given up on.
        if (HungUp() || TxAborted())
            tcflush(FFd, TCOFLUSH);
        else
            Drain();
        // The order matters: the old settings go back after the drain, since the queued bytes were
        // written for the current speed, and while the descriptor is still open. Unlisting comes
        // before close(), after which the descriptor number may be reused.
        RestoreTtySettings(FFd, FFound);
        FListed.Unlist();
        ioctl(FFd, TIOCNXCL);
        flock(FFd, LOCK_UN);
        close(FFd);
        close(FWakeFd);
    }

protected:
    std::uint32_t LineApply(const TDcb& Dcb) override {
        termios t;
        if (tcgetattr(FFd, &t) != 0) return ErrorFromErrno(errno);
        const speed_t speed = TermiosFromDcb(Dcb, t);
        if (tcsetattr(FFd, TCSANOW, &t) != 0) return ErrorFromErrno(errno);
        // B0 means that the rate has no termios constant. The other settings are already on the
        // tty by then, and the rate is set by itself.
        if (speed == B0 && !SetOtherSpeed(FFd, Dcb.BaudRate)) return ErrorFromErrno(errno);
        // The pause of Run(): kGatherChars characters' time at this speed (ten bits each),
        // at most 50 ms.
        const auto chars = std::chrono::nanoseconds(std::int64_t{kGatherChars} * 10'000'000'000LL /
                                                    std::max<std::uint32_t>(Dcb.BaudRate, 1));
        // At 9600 bit/s the 64 characters take about 66.7 ms, cut to 50; at 115200 they take about
        // 5.6 ms.
        FGather = std::min<std::chrono::nanoseconds>(chars, std::chrono::milliseconds(50));
        return ERROR_SUCCESS;
    }

    std::uint32_t LineEscape(std::uint32_t Function) override {
        int bits = 0;
        int rc = 0;
        // TIOCMBIS and TIOCMBIC touch only the bits given, so changing DTR leaves RTS as it is and
        // the other way round.
        switch (Function) {
            case SETDTR:
                bits = TIOCM_DTR;
                rc = ioctl(FFd, TIOCMBIS, &bits);
                break;
            case CLRDTR:
                bits = TIOCM_DTR;
                rc = ioctl(FFd, TIOCMBIC, &bits);
                break;
            case SETRTS:
                bits = TIOCM_RTS;
                rc = ioctl(FFd, TIOCMBIS, &bits);
                break;
            case CLRRTS:
                bits = TIOCM_RTS;
                rc = ioctl(FFd, TIOCMBIC, &bits);
                break;
            case SETBREAK:
                rc = ioctl(FFd, TIOCSBRK);
                break;
            case CLRBREAK:
                rc = ioctl(FFd, TIOCCBRK);
                break;
            default:
                return ERROR_INVALID_PARAMETER;
        }
        return rc == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
    }

    std::uint32_t LineModemStatus(std::uint32_t& ModemStatus) override {
        int modem = 0;
        if (ioctl(FFd, TIOCMGET, &modem) != 0) return ErrorFromErrno(errno);
        ModemStatus = ModemBits(modem);
        return ERROR_SUCCESS;
    }

    void LineTransmit() override {
        // A short write goes round again with the rest; TxAdvance ends the loop when it completes
        // the write.
        while (TxPending()) {
            const ssize_t n = write(FFd, TxData(), TxLeft());
            if (n > 0) {
                TxAdvance(static_cast<std::uint32_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // EAGAIN means that the tty is full: the rest stays pending, and Run() asks for
                // POLLOUT until there is room. Other errors end the line.
                if (n < 0 && errno != EAGAIN) HangUp();
                return;
            }
        }
    }

    void LineKick() override {
        // The eventfd adds up its writes, so several kicks before the thread wakes make one
        // wake-up. The result can be ignored: a write refused because the counter is full finds
        // the descriptor readable anyway.
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(FWakeFd, &one, sizeof one);
    }

    void LinePurge(std::uint32_t Flags) override {
        if ((Flags & PURGE_TXCLEAR) && (Flags & PURGE_RXCLEAR))
            tcflush(FFd, TCIOFLUSH);
        else if (Flags & PURGE_TXCLEAR)
            tcflush(FFd, TCOFLUSH);
        else if (Flags & PURGE_RXCLEAR)
            tcflush(FFd, TCIFLUSH);
    }

    std::uint32_t LineOutQueue() override {
        int n = 0;
        return ioctl(FFd, TIOCOUTQ, &n) == 0 && n > 0 ? static_cast<std::uint32_t>(n) : 0;
    }

    // Reads on the caller's thread. The lock keeps this apart from the reading in Run(), and the
    // non-blocking descriptor keeps it short.
    void LineCatchUp() override {
        if (!HungUp() && RxRoom() > 0) ReadAvailable();
    }

    void LineAwaited() override {
        // Outside a pause the thread is polling the tty or about to, so no kick is needed.
        // Clearing the flag spares a second waiter the same kick.
        if (!FGathering) return;
        FGathering = false;
        LineKick();
    }

private:
    static std::uint32_t ModemBits(int modem) {
        return ((modem & TIOCM_CTS) ? MS_CTS_ON : 0) | ((modem & TIOCM_DSR) ? MS_DSR_ON : 0) |
               ((modem & TIOCM_RNG) ? MS_RING_ON : 0) | ((modem & TIOCM_CAR) ? MS_RLSD_ON : 0);
    }

    // Waits while the tty sends what it holds; a line that stops taking bytes for a second is
    // given up on.
    void Drain() {
        // The second counts from the last change of the queue, not from the start: going from 300
        // bytes to 200 restarts it, while 200 unchanged for a second discards them. A long but
        // moving transfer is thus sent to its end.
        constexpr auto kStalled = std::chrono::seconds(1);
        int last = -1;
        auto moved = std::chrono::steady_clock::now();
        for (;;) {
            int queued = 0;
            if (ioctl(FFd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
            const auto now = std::chrono::steady_clock::now();
            if (queued != last) {
                last = queued;
                moved = now;
            } else if (now - moved >= kStalled) {
                tcflush(FFd, TCOFLUSH);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    bool Watching() const {
        return (FHasModem || FHasCounts) && !HungUp() && (Mask() & kWatchedEvents);
    }

    // Each round takes the lock twice, to choose what to poll for and to act on the result. The
    // state may change in between, so the second part tests FStop, the hang-up and the queue
    // afresh.
    void Run() {
        for (;;) {
            short want = 0;
            int timeout = -1;
            {
                std::lock_guard<std::mutex> lock(Lock());
                FGathering = false;
                if (FStop) return;
                if (!HungUp()) {
                    // With a full queue POLLIN would return at once every time, so it is left out
                    // until a kick reports room again.
                    if (RxRoom() > 0) want |= POLLIN;
                    if (TxPending()) want |= POLLOUT;
                }
                if (Watching()) timeout = kWatchMilliseconds;
            }
            // The tty stays out of the set when nothing is wanted of it: a hung-up tty
            // reports POLLHUP whatever is asked.
            pollfd fds[2] = {{FWakeFd, POLLIN, 0}, {FFd, want, 0}};
            const int ready = poll(fds, want ? 2 : 1, timeout);
            // EINTR goes on as a round without results; any other error hangs the line up, and the
            // next round polls only the eventfd.
            if (ready < 0 && errno != EINTR) {
                std::lock_guard<std::mutex> lock(Lock());
                HangUp();
                continue;
            }
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                // Reading sets the counter back to 0; otherwise the next poll would return at
                // once.
                std::uint64_t count;
                [[maybe_unused]] ssize_t n = read(FWakeFd, &count, sizeof count);
            }
            std::chrono::nanoseconds gap{0};
            {
                std::lock_guard<std::mutex> lock(Lock());
                if (FStop) return;
                const short got = want ? fds[1].revents : 0;
                // Reads on POLLHUP and POLLERR as well, so that bytes the tty still holds reach
                // the queue before HangUp() below. The pause needs all three: bytes came, the
                // queue has room and no caller waits.
                if ((got & (POLLIN | POLLHUP | POLLERR)) && ReadAvailable() && RxRoom() > 0 &&
                    !Awaited()) {
                    gap = FGather;
                    FGathering = true;
                }
                if (!HungUp() && (got & POLLOUT)) LineTransmit();
                if (!HungUp() && (got & (POLLHUP | POLLERR | POLLNVAL))) HangUp();
                if (Watching()) WatchLine();
            }
            // Bytes trickling in at the line rate would wake this thread once each, so the
            // next ones are left to gather in the tty first. Nobody gets them later for it:
            // a look at the receive queue takes what the tty holds (LineCatchUp), no pause
            // begins while a caller waits in GetOverlappedResult, and such a wait, closing or
            // bytes to send end one at once. Only an owner that waits on a completion event
            // by itself can see a byte late, by at most the pause.
            if (gap.count() > 0) {
                // Only a kick cuts the pause short. It is left unread here, so the next poll
                // returns at once and clears it. The pause is at most 50 ms, so it fits the
                // nanoseconds field with 0 seconds.
                pollfd wake{FWakeFd, POLLIN, 0};
                const timespec ts{0, static_cast<long>(gap.count())};
                ppoll(&wake, 1, &ts, nullptr);
            }
        }
    }

    // Moves what the tty holds into the receive queue; true when any byte came.
    bool ReadAvailable() {
        bool any = false;
        std::uint8_t chunk[4096];
        while (!HungUp() && RxRoom() > 0) {
            // Never reads more than the queue can take, so Receive() drops nothing; what does not
            // fit stays in the tty.
            const std::size_t room = std::min<std::size_t>(RxRoom(), sizeof chunk);
            const ssize_t n = read(FFd, chunk, room);
            if (n > 0) {
                Receive(chunk, static_cast<std::uint32_t>(n));
                any = true;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // With VMIN 1 and O_NONBLOCK an empty tty gives EAGAIN, so a result of 0 means the
                // other end is gone.
                if (n == 0 || errno != EAGAIN) HangUp();
                return any;
            }
        }
        return any;
    }

    void WatchLine() {
        std::uint32_t events = 0;
        int modem = 0;
        if (FHasModem && ioctl(FFd, TIOCMGET, &modem) == 0) {
            // The exclusive or leaves a bit set for each line that differs from the last look: if
            // only CTS rose or fell, only TIOCM_CTS remains.
            const int changed = modem ^ FModem;
            if (changed & TIOCM_CTS) events |= EV_CTS;
            if (changed & TIOCM_DSR) events |= EV_DSR;
            if (changed & TIOCM_CAR) events |= EV_RLSD;
            if (changed & TIOCM_RNG) events |= EV_RING;
            FModem = modem;
        }
        serial_icounter_struct counts;
        if (FHasCounts && ioctl(FFd, TIOCGICOUNT, &counts) == 0) {
            // Counters also catch a line that went and came back between two looks.
            if (counts.cts != FCounts.cts) events |= EV_CTS;
            if (counts.dsr != FCounts.dsr) events |= EV_DSR;
            if (counts.dcd != FCounts.dcd) events |= EV_RLSD;
            if (counts.rng != FCounts.rng) events |= EV_RING;
            // Tested for difference, not for growth, so a counter that wraps round still counts as
            // a change. Several breaks between two looks give one event.
            if (counts.brk != FCounts.brk) {
                events |= EV_BREAK;
                AddErrors(CE_BREAK);
            }
            std::uint32_t errors = 0;
            if (counts.frame != FCounts.frame) errors |= CE_FRAME;
            if (counts.parity != FCounts.parity) errors |= CE_RXPARITY;
            if (counts.overrun != FCounts.overrun) errors |= CE_OVERRUN;
            if (counts.buf_overrun != FCounts.buf_overrun) errors |= CE_RXOVER;
            if (errors) AddErrors(errors);
            FCounts = counts;
        }
        if (events) Raise(events);
    }

    // Both descriptors belong to the device, and its destructor closes them.
    const int FFd;
    const int FWakeFd;
    const TTtySettings FFound;  // the tty's settings before it was opened
    TListedTty FListed;         // listed before the first LineApply makes the tty raw
    std::thread FThread;
    // Guarded by Lock(); once set it is not cleared again.
    bool FStop = false;
    std::chrono::nanoseconds FGather{0};  // guarded by Lock(); see Run()
    bool FGathering = false;              // guarded by Lock(): Run() is in its pause
    bool FHasModem = false;
    bool FHasCounts = false;
    int FModem = 0;
    serial_icounter_struct FCounts{};
};

std::string ReasonText(const std::string& Path, int e) {
    if (e == EACCES || e == EPERM)
        return text::Tr("{}: {} (is the user in the dialout group?)", Path,
                        text::Tr(std::strerror(e)));
    return Path + ": " + std::string(text::Tr(std::strerror(e)));
}

// Leaves the system's error in errno for the caller to explain.
TCommHandle Failed(std::uint32_t Code, std::string* Reason, std::string Text, int Errno) {
    // errno is set last, as the steps before it may change it.
    if (Reason) *Reason = std::move(Text);
    SetLastError(Code);
    errno = Errno;
    return nullptr;
}

}  // namespace

TCommHandle OpenTermiosDevice(const std::string& Path, std::string* Reason) {
    // O_NONBLOCK keeps open() from waiting for a carrier, and the read and write loops rely on it
    // to stop at EAGAIN.
    const int fd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        return Failed(ErrorFromErrno(e), Reason, ReasonText(Path, e), e);
    }
    // The caller saves errno before this, because close() may change it.
    auto fail = [&](std::uint32_t code, std::string text, int e) {
        close(fd);
        return Failed(code, Reason, std::move(text), e);
    };
    if (!isatty(fd))
        return fail(ERROR_FILE_NOT_FOUND, text::Tr("{}: not a serial device", Path), ENOTTY);
    // Tried before TIOCEXCL, so a refusal here leaves the exclusive mode of a tty that another
    // program holds untouched.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        if (e == EWOULDBLOCK)
            return fail(ERROR_ACCESS_DENIED, text::Tr("{}: in use by another program", Path), e);
        return fail(ErrorFromErrno(e), ReasonText(Path, e), e);
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        const int e = errno;
        return fail(ErrorFromErrno(e), ReasonText(Path, e), e);
    }
    TTtySettings found;
    if (!SaveTtySettings(fd, found)) {
        const int e = errno;
        // Exclusive mode belongs to the tty, not to this descriptor, so each failure from here on
        // takes it back before closing.
        ioctl(fd, TIOCNXCL);
        return fail(ErrorFromErrno(e), ReasonText(Path, e), e);
    }
    // Non-blocking, because LineKick writes to it with the lock held.
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        const int e = errno;
        ioctl(fd, TIOCNXCL);
        return fail(ERROR_GEN_FAILURE, ReasonText(Path, e), e);
    }
    auto device = std::make_unique<TTermiosDevice>(fd, wakeFd, found);
    device->StartThread();
    return device;
}

}  // namespace keydec::comm
