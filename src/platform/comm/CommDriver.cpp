/*
 * Implements the completion rules of the serial calls once, leaving the line itself to the Line
 * hooks. A call that cannot finish stores pointers to the caller's TOverlapped and buffers, and a
 * later Receive, TxAdvance, Raise or purge fills in the result and sets the event. The public
 * calls take the shared lock themselves, while the helpers that move bytes and raise events do
 * not, so whoever calls those must already hold it. Internal equal to ERROR_IO_PENDING marks an
 * unfinished operation throughout.
 */
#include "platform/comm/CommDriver.h"

#include <algorithm>
#include <cstring>

namespace keydec::comm {
namespace {

thread_local std::uint32_t lastError = 0;

// CE_BREAK is left out: AddErrors records it for ClearCommError but raises no EV_ERR for it.
constexpr std::uint32_t kLineErrors = CE_RXOVER | CE_OVERRUN | CE_RXPARITY | CE_FRAME;

}  // namespace

std::uint32_t GetLastError() { return lastError; }
void SetLastError(std::uint32_t Code) { lastError = Code; }

TCommDriver::TCommDriver(std::shared_ptr<std::mutex> Lock) : FLock(std::move(Lock)) {}

// Ends each pending operation so that a thread waiting on its event wakes; partly done transfers
// report the bytes moved so far.
TCommDriver::~TCommDriver() {
    std::lock_guard<std::mutex> lock(*FLock);
    if (FWaitOv) {
        *FWaitEvents = 0;
        Complete(*FWaitOv, ERROR_OPERATION_ABORTED, 0);
    }
    if (FReadOv) Complete(*FReadOv, ERROR_OPERATION_ABORTED, FReadDone);
    if (FWriteOv) Complete(*FWriteOv, ERROR_OPERATION_ABORTED, FWriteDone);
}

bool TCommDriver::Fail(std::uint32_t Code) {
    SetLastError(Code);
    return false;
}

bool TCommDriver::Succeed() { return true; }

// Resets the manual-reset event, which would otherwise still be set from an earlier operation and
// end the next wait at once.
void TCommDriver::Begin(TOverlapped& Overlapped) {
    Overlapped.Internal = ERROR_IO_PENDING;
    Overlapped.InternalHigh = 0;
    if (Overlapped.hEvent) Overlapped.hEvent->ResetEvent();
}

// The result is stored before the event is set, so a woken thread finds it in place.
void TCommDriver::Complete(TOverlapped& Overlapped, std::uint32_t Code, std::uint32_t Count) {
    Overlapped.Internal = Code;
    Overlapped.InternalHigh = Count;
    if (Overlapped.hEvent) Overlapped.hEvent->SetEvent();
}

bool TCommDriver::SetupComm(std::uint32_t InQueue, std::uint32_t OutQueue) {
    std::lock_guard<std::mutex> lock(*FLock);
    LineTrace("SetupComm " + std::to_string(InQueue) + " " + std::to_string(OutQueue));
    if (InQueue == 0) return Fail(ERROR_INVALID_PARAMETER);
    // Keep what is queued, up to the new size.
    std::vector<std::uint8_t> queued(std::min(FRx->Used(), InQueue));
    // When more is queued than fits the new size, the oldest bytes are kept and the rest go with
    // the old ring.
    FRx->Get(queued.data(), static_cast<std::uint32_t>(queued.size()));
    FRx = std::make_unique<TByteRing>(InQueue);
    FRx->Put(queued.data(), static_cast<std::uint32_t>(queued.size()));
    // The new queue may have room the old one lacked, so the line gets a chance to deliver more.
    LineKick();
    return Succeed();
}

bool TCommDriver::GetCommState(TDcb& Dcb) {
    std::lock_guard<std::mutex> lock(*FLock);
    Dcb = FDcb;
    return Succeed();
}

// Validates, applies to the line, then stores; a refusal at any of these steps leaves FDcb as it
// was. Five data bits exclude two stop bits, and one and a half stop bits are accepted only with
// five data bits.
bool TCommDriver::SetCommState(const TDcb& Dcb) {
    std::lock_guard<std::mutex> lock(*FLock);
    LineTrace("SetCommState");
    const bool valid =
        Dcb.BaudRate > 0 && Dcb.ByteSize >= 5 && Dcb.ByteSize <= 8 && Dcb.Parity <= SPACEPARITY &&
        Dcb.StopBits <= TWOSTOPBITS && !(Dcb.ByteSize == 5 && Dcb.StopBits == TWOSTOPBITS) &&
        !(Dcb.ByteSize != 5 && Dcb.StopBits == ONE5STOPBITS) &&
        Dcb.DtrControl() <= CONTROL_HANDSHAKE && Dcb.RtsControl() <= CONTROL_HANDSHAKE;
    if (!valid) return Fail(ERROR_INVALID_PARAMETER);
    if (FHungUp) return Fail(ERROR_DEVICE_NOT_CONNECTED);
    if (const std::uint32_t code = LineApply(Dcb)) return Fail(code);
    // The control modes drive DTR and RTS when they change, as a driver does; a line
    // that cannot drive them keeps its settings all the same.
    if (!FStateApplied || Dcb.DtrControl() != FDcb.DtrControl())
        LineEscape(Dcb.DtrControl() == CONTROL_DISABLE ? CLRDTR : SETDTR);
    // The first successful call drives both outputs whatever FDcb holds, since its defaults were
    // never applied to the line. Handshake mode raises the output just as enable does.
    if (!FStateApplied || Dcb.RtsControl() != FDcb.RtsControl())
        LineEscape(Dcb.RtsControl() == CONTROL_DISABLE ? CLRRTS : SETRTS);
    FDcb = Dcb;
    FStateApplied = true;
    return Succeed();
}

bool TCommDriver::SetCommTimeouts(const TCommTimeouts& Timeouts) {
    std::lock_guard<std::mutex> lock(*FLock);
    LineTrace("SetCommTimeouts");
    // Only the zero time-outs (no transfer ever times out) are implemented.
    const bool zero =
        Timeouts.ReadIntervalTimeout == 0 && Timeouts.ReadTotalTimeoutMultiplier == 0 &&
        Timeouts.ReadTotalTimeoutConstant == 0 && Timeouts.WriteTotalTimeoutMultiplier == 0 &&
        Timeouts.WriteTotalTimeoutConstant == 0;
    return zero ? Succeed() : Fail(ERROR_INVALID_PARAMETER);
}

bool TCommDriver::SetCommMask(std::uint32_t Mask) {
    std::lock_guard<std::mutex> lock(*FLock);
    LineTrace("SetCommMask " + std::to_string(Mask));
    // 0x01FF is the union of the EV_ bits, so unknown bits are dropped and a mask made only of
    // them counts as empty.
    FMask = Mask & 0x01FF;
    FLatched = 0;
    if (FWaitOv) {
        *FWaitEvents = 0;
        Complete(*FWaitOv, ERROR_SUCCESS, 0);
        FWaitOv = nullptr;
    }
    return Succeed();
}

// Events and Overlapped are kept by address while the wait is pending, so both must outlive it.
bool TCommDriver::WaitCommEvent(std::uint32_t& Events, TOverlapped& Overlapped) {
    std::lock_guard<std::mutex> lock(*FLock);
    if (FWaitOv || FMask == 0) return Fail(ERROR_INVALID_PARAMETER);
    if (FLatched) {
        Events = FLatched;
        FLatched = 0;
        Complete(Overlapped, ERROR_SUCCESS, 0);
        return Succeed();
    }
    Begin(Overlapped);
    FWaitOv = &Overlapped;
    FWaitEvents = &Events;
    return Fail(ERROR_IO_PENDING);
}

// Bits outside the mask are lost, not saved for a later mask: with mask 0x0001, raising 0x0003
// latches 0x0001. A pending wait takes the latched bits at once, so they are not reported twice.
void TCommDriver::Raise(std::uint32_t Events) {
    FLatched |= Events & FMask;
    if (FWaitOv && FLatched) {
        *FWaitEvents = FLatched;
        FLatched = 0;
        Complete(*FWaitOv, ERROR_SUCCESS, 0);
        FWaitOv = nullptr;
    }
}

void TCommDriver::AddErrors(std::uint32_t Errors) {
    FErrors |= Errors;
    if (Errors & kLineErrors) Raise(EV_ERR);
}

void TCommDriver::HangUp() {
    if (FHungUp) return;
    FHungUp = true;
    Raise(EV_ERR);
}

// Returns how many bytes the queue accepted; the caller keeps the rest. Only accepted bytes are
// searched for EvtChar, so one left behind raises EV_RXFLAG when it is finally taken.
std::uint32_t TCommDriver::Receive(const std::uint8_t* Data, std::uint32_t Count) {
    Count = FRx->Put(Data, Count);
    if (Count == 0) return 0;
    std::uint32_t events = EV_RXCHAR;
    if (std::memchr(Data, FDcb.EvtChar, Count)) events |= EV_RXFLAG;
    // The pending read is served before the event is raised, so whoever the event wakes sees a
    // queue without the bytes that read took.
    CompleteRead();
    Raise(events);
    return Count;
}

void TCommDriver::CompleteRead() {
    if (!FReadOv || FRx->Used() == 0) return;
    // Fills the caller's buffer piece by piece: a read of 10 that got 4 continues at offset 4 and
    // asks for at most 6. This is how a read larger than the queue can finish.
    FReadDone += FRx->Get(FReadBuf + FReadDone, FReadCount - FReadDone);
    if (FReadDone == FReadCount) {
        Complete(*FReadOv, ERROR_SUCCESS, FReadDone);
        FReadOv = nullptr;
    }
}

bool TCommDriver::ReadFile(void* Buffer, std::uint32_t Count, std::uint32_t& Read,
                           TOverlapped& Overlapped) {
    std::lock_guard<std::mutex> lock(*FLock);
    LineTrace("ReadFile " + std::to_string(Count));
    Read = 0;
    if (FReadOv) return Fail(ERROR_INVALID_PARAMETER);
    // Noted before any bytes leave: only a full queue can have held bytes back below, and taking
    // some out must then restart the flow.
    const bool wasFull = RxRoom() == 0;
    if (FRx->Used() >= Count) {
        FRx->Get(Buffer, Count);
        Read = Count;
        Complete(Overlapped, ERROR_SUCCESS, Count);
        if (wasFull && Count) LineKick();
        return Succeed();
    }
    // Zero time-outs: the read ends when every requested byte has arrived.
    Begin(Overlapped);
    FReadOv = &Overlapped;
    FReadBuf = static_cast<std::uint8_t*>(Buffer);
    FReadCount = Count;
    FReadDone = 0;
    // Takes what is already queued, which is less than Count here, so the read is still pending
    // afterwards.
    CompleteRead();
    if (wasFull) LineKick();
    return Fail(ERROR_IO_PENDING);
}

bool TCommDriver::WriteFile(const void* Buffer, std::uint32_t Count, std::uint32_t& Written,
                            TOverlapped& Overlapped) {
    std::lock_guard<std::mutex> lock(*FLock);
    LineTrace("WriteFile " + std::to_string(Count));
    Written = 0;
    if (FWriteOv) return Fail(ERROR_INVALID_PARAMETER);
    if (Count == 0) {
        Complete(Overlapped, ERROR_SUCCESS, 0);
        return Succeed();
    }
    Begin(Overlapped);
    FWriteOv = &Overlapped;
    FWriteBuf = static_cast<const std::uint8_t*>(Buffer);
    FWriteCount = Count;
    FWriteDone = 0;
    // The hook may finish the write before returning, by way of TxAdvance, so the record is
    // checked again below. On a hung-up line nothing is sent and the write stays pending. The
    // caller's buffer is not copied and must stay valid until completion.
    if (!FHungUp) LineTransmit();
    if (Overlapped.Internal != ERROR_IO_PENDING) {
        Written = Overlapped.InternalHigh;
        return Overlapped.Internal == ERROR_SUCCESS ? Succeed() : Fail(Overlapped.Internal);
    }
    if (!FHungUp) LineKick();
    return Fail(ERROR_IO_PENDING);
}

void TCommDriver::TxAdvance(std::uint32_t Count) {
    // Progress reported after the write was aborted has no operation to count towards and is
    // ignored.
    if (!FWriteOv) return;
    FWriteDone += std::min(Count, TxLeft());
    if (FWriteDone == FWriteCount) {
        Complete(*FWriteOv, ERROR_SUCCESS, FWriteDone);
        FWriteOv = nullptr;
        Raise(EV_TXEMPTY);
    }
}

bool TCommDriver::GetOverlappedResult(TOverlapped& Overlapped, std::uint32_t& Transferred,
                                      bool Wait) {
    Transferred = 0;
    if (Wait && !Overlapped.hEvent) return Fail(ERROR_INVALID_PARAMETER);
    std::unique_lock<std::mutex> lock(*FLock);
    if (Wait && Overlapped.Internal == ERROR_IO_PENDING) {
        // Bytes that have already come may complete the operation without waiting at all.
        LineCatchUp();
        if (Overlapped.Internal == ERROR_IO_PENDING) {
            ++FAwaiting;
            LineAwaited();
            while (Overlapped.Internal == ERROR_IO_PENDING) {
                // Completion needs this lock, so holding it while waiting would block the very
                // thread that ends the wait. The state is read again under the lock after each
                // wake.
                lock.unlock();
                Overlapped.hEvent->WaitFor();
                lock.lock();
            }
            --FAwaiting;
        }
    }
    if (Overlapped.Internal == ERROR_IO_PENDING) return Fail(ERROR_IO_INCOMPLETE);
    Transferred = Overlapped.InternalHigh;
    // An aborted transfer returns false, yet Transferred still tells how many bytes had moved.
    return Overlapped.Internal == ERROR_SUCCESS ? Succeed() : Fail(Overlapped.Internal);
}

bool TCommDriver::PurgeComm(std::uint32_t Flags) {
    std::lock_guard<std::mutex> lock(*FLock);
    LineTrace("PurgeComm " + std::to_string(Flags));
    // Unknown flags are refused before anything is aborted or discarded.
    if (Flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
        return Fail(ERROR_INVALID_PARAMETER);
    if ((Flags & PURGE_TXABORT) && FWriteOv) {
        Complete(*FWriteOv, ERROR_OPERATION_ABORTED, FWriteDone);
        FWriteOv = nullptr;
        FTxAborted = true;
    }
    if ((Flags & PURGE_RXABORT) && FReadOv) {
        Complete(*FReadOv, ERROR_OPERATION_ABORTED, FReadDone);
        FReadOv = nullptr;
    }
    if (Flags & PURGE_RXCLEAR) FRx->Flush();
    if (Flags & (PURGE_TXCLEAR | PURGE_RXCLEAR)) LinePurge(Flags & (PURGE_TXCLEAR | PURGE_RXCLEAR));
    if (!FHungUp) LineKick();
    return Succeed();
}

bool TCommDriver::ClearCommError(std::uint32_t& Errors, TComStat* Stat) {
    std::lock_guard<std::mutex> lock(*FLock);
    // Comes first so that both the error bits and the queue count include what has arrived by now.
    LineCatchUp();
    Errors = FErrors;
    FErrors = 0;
    if (Stat) {
        Stat->cbInQue = FRx->Used();
        // Adds the part of the pending write not yet passed on to what the line still holds: 100
        // requested, 60 passed on and 20 of those unsent gives 40 + 20 = 60.
        Stat->cbOutQue = (FWriteOv ? TxLeft() : 0) + (FHungUp ? 0 : LineOutQueue());
    }
    return Succeed();
}

bool TCommDriver::EscapeCommFunction(std::uint32_t Function) {
    std::lock_guard<std::mutex> lock(*FLock);
    LineTrace("EscapeCommFunction " + std::to_string(Function));
    switch (Function) {
        case SETRTS:
        case CLRRTS:
        case SETDTR:
        case CLRDTR:
        case SETBREAK:
        case CLRBREAK:
            break;
        default:
            return Fail(ERROR_INVALID_PARAMETER);
    }
    // Checked after the function code, so a bad code gives ERROR_INVALID_PARAMETER even on a
    // hung-up line.
    if (FHungUp) return Fail(ERROR_DEVICE_NOT_CONNECTED);
    const std::uint32_t code = LineEscape(Function);
    return code ? Fail(code) : Succeed();
}

bool TCommDriver::GetCommModemStatus(std::uint32_t& ModemStatus) {
    std::lock_guard<std::mutex> lock(*FLock);
    // Cleared first, so a hung-up line leaves no stale status bits with the caller.
    ModemStatus = 0;
    if (FHungUp) return Fail(ERROR_DEVICE_NOT_CONNECTED);
    const std::uint32_t code = LineModemStatus(ModemStatus);
    return code ? Fail(code) : Succeed();
}

}  // namespace keydec::comm
