// The serial device on Windows: each call goes to the Windows serial driver's call of the same
// name. What is added is only what our device interface asks beyond it: the caller's
// TOverlapped (our own event) stands for a native OVERLAPPED held here, one per kind of
// operation, and a driver that refuses to wait for the modem-status events is asked for the
// rest of the mask instead.
//
// Drivers that refuse them exist: Wine's (over a tty) fails WaitCommEvent with
// ERROR_NOT_SUPPORTED once the mask holds EV_CTS, EV_DSR, EV_RING or EV_RLSD, and some USB
// adapters' drivers do the like, at WaitCommEvent or already at SetCommMask. The reader needs
// only received bytes; without the retry no wait would ever complete and nothing would be
// received. So the device waits for the events the driver accepts (received and sent bytes,
// errors, breaks); the line states are then read only at open (GetCommModemStatus). Nothing
// is said: the read does not need them, and the user could do nothing about it. Errors other than
// these refusals, and refusals of a mask without modem-status events, go to the caller unchanged.
//
// Received bytes are reported as our device interface has it: EV_RXCHAR once for the bytes
// that came since the previous wait. Wine's driver reports it for bytes still in the queue, so
// a wait begun while the read worker takes the bytes just reported completes at once, again
// and again, each pass through Wine's server, before one stays pending; on a pseudo-terminal
// (no modem lines) that pending wait is then ended at once, so every wait costs a thread of
// Wine's as well. The status worker looks again only 50 ms after a wait that did not complete
// at once, so those passes lengthened each of its rounds (a block takes three) and cost
// processor time in the program and in Wine's server. So a wait begun when nothing has come
// since the last EV_RXCHAR is left with us until its result is asked for (GetOverlappedResult),
// and only then given to the driver; while bytes keep coming, their count (ClearCommError)
// answers it without the driver's wait.
#include <atomic>
#include <mutex>
#include <string>

#include "platform/comm/CommDevice.h"
#include "platform/comm/SystemComm.h"
#include "text/Text.h"
// Last: its macros carry the names (and values) of the constants declared above.
#include "platform/fs/Utf16Win32.h"

namespace keydec::comm {
namespace {

constexpr DWORD kModemEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING;

bool FailWith(DWORD Code) {
    SetLastError(Code);
    return false;
}

bool FailFromSystem() { return FailWith(::GetLastError()); }

class TWin32Device final : public TCommDevice {
public:
    TWin32Device(HANDLE Handle, std::string Name) : FHandle(Handle), FName(std::move(Name)) {
        for (TSlot* slot : {&FWait, &FRead, &FWrite})
            slot->Native.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }

    ~TWin32Device() override {
        {
            std::lock_guard<std::mutex> lock(FWaitLock);
            if (FDeferred) {
                FDeferred = false;
                End(FWait, ERROR_OPERATION_ABORTED, 0);
            }
        }
        ::CancelIoEx(FHandle, nullptr);
        for (TSlot* slot : {&FWait, &FRead, &FWrite}) {
            std::uint32_t unused = 0;
            if (slot->Owner) GetOverlappedResult(*slot->Owner, unused, true);
        }
        ::CloseHandle(FHandle);
        for (TSlot* slot : {&FWait, &FRead, &FWrite}) ::CloseHandle(slot->Native.hEvent);
    }

    bool SetupComm(std::uint32_t InQueue, std::uint32_t OutQueue) override {
        return ::SetupComm(FHandle, InQueue, OutQueue) || FailFromSystem();
    }

    bool GetCommState(TDcb& Dcb) override {
        DCB native{};
        native.DCBlength = sizeof native;
        if (!::GetCommState(FHandle, &native)) return FailFromSystem();
        Dcb.BaudRate = native.BaudRate;
        Dcb.Flags = FlagsOf(native);
        Dcb.XonLim = native.XonLim;
        Dcb.XoffLim = native.XoffLim;
        Dcb.ByteSize = native.ByteSize;
        Dcb.Parity = native.Parity;
        Dcb.StopBits = native.StopBits;
        Dcb.XonChar = static_cast<std::uint8_t>(native.XonChar);
        Dcb.XoffChar = static_cast<std::uint8_t>(native.XoffChar);
        Dcb.ErrorChar = static_cast<std::uint8_t>(native.ErrorChar);
        Dcb.EofChar = static_cast<std::uint8_t>(native.EofChar);
        Dcb.EvtChar = static_cast<std::uint8_t>(native.EvtChar);
        return true;
    }

    bool SetCommState(const TDcb& Dcb) override {
        DCB native{};
        native.DCBlength = sizeof native;
        native.BaudRate = Dcb.BaudRate;
        native.fBinary = (Dcb.Flags & DCB_BINARY) != 0;
        native.fParity = (Dcb.Flags & DCB_PARITY) != 0;
        native.fOutxCtsFlow = (Dcb.Flags & DCB_OUTX_CTS_FLOW) != 0;
        native.fOutxDsrFlow = (Dcb.Flags & DCB_OUTX_DSR_FLOW) != 0;
        native.fDtrControl = Dcb.DtrControl();
        native.fDsrSensitivity = (Dcb.Flags & DCB_DSR_SENSITIVITY) != 0;
        native.fTXContinueOnXoff = (Dcb.Flags & DCB_TX_CONTINUE_ON_XOFF) != 0;
        native.fOutX = (Dcb.Flags & DCB_OUTX) != 0;
        native.fInX = (Dcb.Flags & DCB_INX) != 0;
        native.fErrorChar = (Dcb.Flags & DCB_ERROR_CHAR) != 0;
        native.fNull = (Dcb.Flags & DCB_NULL) != 0;
        native.fRtsControl = Dcb.RtsControl();
        native.fAbortOnError = (Dcb.Flags & DCB_ABORT_ON_ERROR) != 0;
        native.XonLim = Dcb.XonLim;
        native.XoffLim = Dcb.XoffLim;
        native.ByteSize = Dcb.ByteSize;
        native.Parity = Dcb.Parity;
        native.StopBits = Dcb.StopBits;
        native.XonChar = static_cast<char>(Dcb.XonChar);
        native.XoffChar = static_cast<char>(Dcb.XoffChar);
        native.ErrorChar = static_cast<char>(Dcb.ErrorChar);
        native.EofChar = static_cast<char>(Dcb.EofChar);
        native.EvtChar = static_cast<char>(Dcb.EvtChar);
        return ::SetCommState(FHandle, &native) || FailFromSystem();
    }

    bool SetCommTimeouts(const TCommTimeouts& Timeouts) override {
        COMMTIMEOUTS native{Timeouts.ReadIntervalTimeout, Timeouts.ReadTotalTimeoutMultiplier,
                            Timeouts.ReadTotalTimeoutConstant, Timeouts.WriteTotalTimeoutMultiplier,
                            Timeouts.WriteTotalTimeoutConstant};
        return ::SetCommTimeouts(FHandle, &native) || FailFromSystem();
    }

    bool SetCommMask(std::uint32_t Mask) override {
        {
            // A wait still with us ends with no bits, as the driver ends its own.
            std::lock_guard<std::mutex> lock(FWaitLock);
            FRxReported = false;
            if (FDeferred) {
                FDeferred = false;
                if (FWait.EventsOut) *FWait.EventsOut = 0;
                End(FWait, ERROR_SUCCESS, 0);
            }
        }
        std::lock_guard<std::mutex> lock(FMaskLock);
        FWanted = Mask;
        if (::SetCommMask(FHandle, Mask & ~FRefused)) return true;
        const DWORD error = ::GetLastError();
        if (!RefuseModemEventsLocked()) return FailWith(error);
        return ::SetCommMask(FHandle, FWanted & ~FRefused) || FailFromSystem();
    }

    bool WaitCommEvent(std::uint32_t& Events, TOverlapped& Overlapped) override {
        TSlot& slot = Begin(FWait, Overlapped);
        std::lock_guard<std::mutex> lock(FWaitLock);
        if (FRxReported) {
            if (MoreReceived()) {
                Events = EV_RXCHAR;
                return End(slot, ERROR_SUCCESS, 0);
            }
            FDeferred = true;
            slot.EventsOut = &Events;
            return FailWith(ERROR_IO_PENDING);
        }
        return StartWait(slot, Events);
    }

    bool ReadFile(void* Buffer, std::uint32_t Count, std::uint32_t& Read,
                  TOverlapped& Overlapped) override {
        TSlot& slot = Begin(FRead, Overlapped);
        DWORD got = 0;
        const BOOL done = ::ReadFile(FHandle, Buffer, Count, &got, &slot.Native);
        Read = got;
        if (done) FReadTotal += got;
        return Started(slot, done, got);
    }

    bool WriteFile(const void* Buffer, std::uint32_t Count, std::uint32_t& Written,
                   TOverlapped& Overlapped) override {
        TSlot& slot = Begin(FWrite, Overlapped);
        DWORD sent = 0;
        const BOOL done = ::WriteFile(FHandle, Buffer, Count, &sent, &slot.Native);
        Written = sent;
        return Started(slot, done, sent);
    }

    bool GetOverlappedResult(TOverlapped& Overlapped, std::uint32_t& Transferred,
                             bool Wait) override {
        Transferred = 0;
        TSlot* slot = nullptr;
        for (TSlot* s : {&FWait, &FRead, &FWrite})
            if (s->Owner == &Overlapped) slot = s;
        if (!slot) {  // completed at once, or never started here
            if (Overlapped.Internal == ERROR_IO_PENDING) return FailWith(ERROR_INVALID_PARAMETER);
            Transferred = Overlapped.InternalHigh;
            return Overlapped.Internal == ERROR_SUCCESS || FailWith(Overlapped.Internal);
        }
        if (slot == &FWait) {
            // A wait left with us goes to the driver now; it may complete at once.
            std::unique_lock<std::mutex> lock(FWaitLock);
            if (FDeferred) {
                FDeferred = false;
                std::uint32_t* out = FWait.EventsOut;
                if (MoreReceived()) {
                    *out = EV_RXCHAR;
                    return End(FWait, ERROR_SUCCESS, 0);
                }
                std::uint32_t events = 0;
                const bool completed = StartWait(FWait, events);
                if (completed) {
                    *out = events;
                    return true;
                }
                if (::GetLastError() != ERROR_IO_PENDING) return false;
                FWait.EventsOut = out;
                if (!Wait) return FailWith(ERROR_IO_INCOMPLETE);
            }
        }
        DWORD moved = 0;
        const BOOL ok = ::GetOverlappedResult(FHandle, &slot->Native, &moved, Wait);
        const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
        if (error == ERROR_IO_INCOMPLETE) return FailWith(error);
        if (slot == &FWait) {
            std::lock_guard<std::mutex> lock(FWaitLock);
            Reported(ok ? slot->Events : 0);
        }
        if (slot == &FRead && ok) FReadTotal += moved;
        if (slot->EventsOut) *slot->EventsOut = ok ? slot->Events : 0;
        Transferred = moved;
        return End(*slot, error, moved);
    }

    bool PurgeComm(std::uint32_t Flags) override {
        if (!::PurgeComm(FHandle, Flags)) return FailFromSystem();
        if (Flags & PURGE_RXCLEAR) {
            std::lock_guard<std::mutex> lock(FWaitLock);
            FRxReported = false;  // the count starts again from what comes now
        }
        // Windows' driver ends the transfer itself; Wine's leaves it pending.
        if ((Flags & PURGE_RXABORT) && FRead.Owner) ::CancelIoEx(FHandle, &FRead.Native);
        if ((Flags & PURGE_TXABORT) && FWrite.Owner) ::CancelIoEx(FHandle, &FWrite.Native);
        return true;
    }

    bool ClearCommError(std::uint32_t& Errors, TComStat* Stat) override {
        DWORD errors = 0;
        COMSTAT stat{};
        if (!::ClearCommError(FHandle, &errors, &stat)) return FailFromSystem();
        Errors = errors | FErrorsTaken.exchange(0);
        if (Stat) {
            Stat->cbInQue = stat.cbInQue;
            Stat->cbOutQue = stat.cbOutQue;
        }
        return true;
    }

    bool EscapeCommFunction(std::uint32_t Function) override {
        return ::EscapeCommFunction(FHandle, Function) || FailFromSystem();
    }

    bool GetCommModemStatus(std::uint32_t& ModemStatus) override {
        DWORD status = 0;
        if (!::GetCommModemStatus(FHandle, &status)) return FailFromSystem();
        ModemStatus = status;
        return true;
    }

private:
    // One operation in flight: the native record the driver fills while it runs.
    struct TSlot {
        OVERLAPPED Native{};
        std::atomic<TOverlapped*> Owner{nullptr};  // while running; read by any caller
        DWORD Events = 0;                          // written by the driver for WaitCommEvent
        std::uint32_t* EventsOut = nullptr;
    };

    static std::uint32_t FlagsOf(const DCB& Native) {
        return (Native.fBinary ? DCB_BINARY : 0) | (Native.fParity ? DCB_PARITY : 0) |
               (Native.fOutxCtsFlow ? DCB_OUTX_CTS_FLOW : 0) |
               (Native.fOutxDsrFlow ? DCB_OUTX_DSR_FLOW : 0) |
               (std::uint32_t(Native.fDtrControl) << DCB_DTR_CONTROL_SHIFT) |
               (Native.fDsrSensitivity ? DCB_DSR_SENSITIVITY : 0) |
               (Native.fTXContinueOnXoff ? DCB_TX_CONTINUE_ON_XOFF : 0) |
               (Native.fOutX ? DCB_OUTX : 0) | (Native.fInX ? DCB_INX : 0) |
               (Native.fErrorChar ? DCB_ERROR_CHAR : 0) | (Native.fNull ? DCB_NULL : 0) |
               (std::uint32_t(Native.fRtsControl) << DCB_RTS_CONTROL_SHIFT) |
               (Native.fAbortOnError ? DCB_ABORT_ON_ERROR : 0);
    }

    // Starting an operation clears the caller's event; its end sets it.
    static TSlot& Begin(TSlot& Slot, TOverlapped& Overlapped) {
        Overlapped.Internal = ERROR_IO_PENDING;
        Overlapped.InternalHigh = 0;
        if (Overlapped.hEvent) Overlapped.hEvent->ResetEvent();
        ::ResetEvent(Slot.Native.hEvent);
        const HANDLE event = Slot.Native.hEvent;
        Slot.Native = OVERLAPPED{};
        Slot.Native.hEvent = event;
        Slot.Owner = &Overlapped;
        Slot.Events = 0;
        Slot.EventsOut = nullptr;
        return Slot;
    }

    static bool End(TSlot& Slot, DWORD Code, DWORD Count) {
        TOverlapped& overlapped = *Slot.Owner.load();
        Slot.Owner = nullptr;
        Slot.EventsOut = nullptr;
        overlapped.Internal = Code;
        overlapped.InternalHigh = Count;
        if (overlapped.hEvent) overlapped.hEvent->SetEvent();
        return Code == ERROR_SUCCESS || FailWith(Code);
    }

    static bool Started(TSlot& Slot, BOOL Done, DWORD Count) {
        if (Done) return End(Slot, ERROR_SUCCESS, Count);
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_PENDING) return FailWith(error);
        return End(Slot, error, 0);
    }

    // Gives the wait to the driver, with FWaitLock held; true when it completed at once.
    bool StartWait(TSlot& Slot, std::uint32_t& Events) {
        for (;;) {
            if (::WaitCommEvent(FHandle, &Slot.Events, &Slot.Native)) {
                Events = Slot.Events;
                Reported(Slot.Events);
                return End(Slot, ERROR_SUCCESS, 0);
            }
            const DWORD error = ::GetLastError();
            if (error == ERROR_IO_PENDING) {
                Slot.EventsOut = &Events;
                return FailWith(error);
            }
            if (error != ERROR_NOT_SUPPORTED || !RefuseModemEvents()) {
                Reported(0);
                return End(Slot, error, 0);
            }
        }
    }

    // Every byte received so far that is still counted: those in the driver's queue and those
    // our reads took out of it. A read under way is counted when it ends, so the figure may
    // lag behind, never run ahead. The driver's line errors are kept for ClearCommError.
    std::uint64_t Received() {
        DWORD errors = 0;
        COMSTAT stat{};
        if (!::ClearCommError(FHandle, &errors, &stat)) return ~std::uint64_t{0};
        FErrorsTaken |= errors;
        return stat.cbInQue + FReadTotal.load();
    }

    // Bytes have come since the last EV_RXCHAR, which is then reported again; with FWaitLock
    // held. While bytes keep coming the driver is not asked, so its other events (errors,
    // breaks, the transmitter's end) come with the first wait the driver is given after them.
    bool MoreReceived() {
        const std::uint64_t received = Received();
        if (received == ~std::uint64_t{0} || received <= FRxSeen) return false;
        FRxSeen = received;
        return true;
    }

    // A wait ended with Events, with FWaitLock held.
    void Reported(DWORD Events) {
        FRxReported = (Events & EV_RXCHAR) != 0;
        if (FRxReported) FRxSeen = Received();
        if (FRxSeen == ~std::uint64_t{0}) FRxReported = false;  // the count could not be read
    }

    // Takes the modem-status events out of the driver's mask; false when there were none to
    // take out (the refusal is then about something else).
    bool RefuseModemEvents() {
        std::lock_guard<std::mutex> lock(FMaskLock);
        return RefuseModemEventsLocked() && ::SetCommMask(FHandle, FWanted & ~FRefused) != 0;
    }

    // The same with FMaskLock held; the caller sets the driver's mask.
    bool RefuseModemEventsLocked() {
        if ((FWanted & ~FRefused & kModemEvents) == 0) return false;
        FRefused |= kModemEvents;
        return true;
    }

    const HANDLE FHandle;
    const std::string FName;
    TSlot FWait, FRead, FWrite;
    std::mutex FMaskLock;  // FWanted, FRefused and the driver's mask with them
    DWORD FWanted = 0;
    DWORD FRefused = 0;
    // The wait left with us (see the top of the file). FWaitLock guards FDeferred, FRxReported
    // and FRxSeen; it is taken before FMaskLock, never after it.
    std::mutex FWaitLock;
    bool FDeferred = false;                    // FWait is ours, not yet the driver's
    bool FRxReported = false;                  // the last wait that ended held EV_RXCHAR...
    std::uint64_t FRxSeen = 0;                 // ...when Received() was this
    std::atomic<std::uint64_t> FReadTotal{0};  // bytes our reads have delivered
    std::atomic<DWORD> FErrorsTaken{0};        // line errors read by Received()
};

// The system's error of the last failed open on this thread, which may say more than the
// last error the caller gets (a file that is no serial device).
thread_local DWORD openError = 0;

TCommHandle Failed(DWORD Code, std::string* Reason, std::string Text, DWORD SystemError) {
    if (Reason) *Reason = std::move(Text);
    SetLastError(Code);
    openError = SystemError;
    return nullptr;
}

}  // namespace

std::string SystemPortPath(int N) { return "\\\\.\\COM" + std::to_string(N); }

int SystemPortNumber(std::string_view Name) {
    if (Name.starts_with("\\\\.\\")) Name.remove_prefix(4);
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    if (Name.size() < 4 || upper(Name[0]) != 'C' || upper(Name[1]) != 'O' || upper(Name[2]) != 'M')
        return 0;
    int n = 0;
    for (const char c : Name.substr(3)) {
        if (c < '0' || c > '9' || n > 100000) return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

TCommHandle OpenSystemDevice(const std::string& Path, std::string* Reason) {
    const bool bare = !Path.starts_with("\\\\.\\") && SystemPortNumber(Path) > 0;
    const std::string device = bare ? "\\\\.\\" + Path : Path;
    const HANDLE handle =
        ::CreateFileW(fs::WideFromUtf8(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return Failed(error, Reason, Path + ": " + fs::SystemErrorText(error), error);
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle, &dcb)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        return Failed(ERROR_FILE_NOT_FOUND, Reason, text::Tr("{}: not a serial device", Path),
                      error == ERROR_SUCCESS ? ERROR_INVALID_FUNCTION : error);
    }
    return std::make_unique<TWin32Device>(handle, Path);
}

int SystemOpenError() { return static_cast<int>(openError); }

}  // namespace keydec::comm
