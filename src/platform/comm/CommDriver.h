// The part of a serial device that is the same for every line: the receive queue, the
// latched events, the pending operations and the rules of the control block. A subclass
// connects it to a line (a tty, the in-memory fake) through the Line* hooks.
//
// Locking: one mutex guards all of it; the subclass may share it with state of its own (the
// fake line does). The hooks are called with it held and must not block. The helpers for
// the subclass (Receive, Raise, ...) must be called with it held as well.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/comm/ByteRing.h"
#include "platform/comm/CommDevice.h"

namespace keydec::comm {

class TCommDriver : public TCommDevice {
public:
    ~TCommDriver() override;

    bool SetupComm(std::uint32_t InQueue, std::uint32_t OutQueue) override;
    bool GetCommState(TDcb& Dcb) override;
    bool SetCommState(const TDcb& Dcb) override;
    bool SetCommTimeouts(const TCommTimeouts& Timeouts) override;
    bool SetCommMask(std::uint32_t Mask) override;
    bool WaitCommEvent(std::uint32_t& Events, TOverlapped& Overlapped) override;
    bool ReadFile(void* Buffer, std::uint32_t Count, std::uint32_t& Read,
                  TOverlapped& Overlapped) override;
    bool WriteFile(const void* Buffer, std::uint32_t Count, std::uint32_t& Written,
                   TOverlapped& Overlapped) override;
    bool GetOverlappedResult(TOverlapped& Overlapped, std::uint32_t& Transferred,
                             bool Wait) override;
    bool PurgeComm(std::uint32_t Flags) override;
    bool ClearCommError(std::uint32_t& Errors, TComStat* Stat) override;
    bool EscapeCommFunction(std::uint32_t Function) override;
    bool GetCommModemStatus(std::uint32_t& ModemStatus) override;

protected:
    explicit TCommDriver(std::shared_ptr<std::mutex> Lock);

    // Hooks. Each returns an error code, 0 on success, where it returns one.
    // Puts the settings on the line.
    virtual std::uint32_t LineApply(const TDcb& Dcb) = 0;
    // SETDTR ... CLRBREAK.
    virtual std::uint32_t LineEscape(std::uint32_t Function) = 0;
    virtual std::uint32_t LineModemStatus(std::uint32_t& ModemStatus) = 0;
    // Passes on what it can of the pending write now (TxData/TxLeft/TxAdvance).
    virtual void LineTransmit() = 0;
    // The receive queue has room again, or a write waits: the line should look again.
    virtual void LineKick() = 0;
    // Discards bytes held below the driver (PURGE_TXCLEAR / PURGE_RXCLEAR).
    virtual void LinePurge(std::uint32_t Flags) = 0;
    // Bytes passed on to the line but not yet sent.
    virtual std::uint32_t LineOutQueue() { return 0; }
    // A line may hold received bytes back for a while to pass them on together. This passes
    // on at once what it holds, so that the receive queue is up to date where a caller looks
    // at it: in ClearCommError, and in GetOverlappedResult before it waits. WaitCommEvent
    // and ReadFile take only what the line has passed on: a wait that completed at once for
    // every byte would turn an owner's pause between waits into a loop.
    virtual void LineCatchUp() {}
    // GetOverlappedResult begins to wait (Awaited() is true now): a line that holds bytes
    // back passes each on as it comes until no caller waits any more.
    virtual void LineAwaited() {}
    // Every call of the device, for a line that keeps a record of them.
    virtual void LineTrace(const std::string& Call) { (void)Call; }

    // Helpers for the subclass.
    std::mutex& Lock() { return *FLock; }
    std::uint32_t RxRoom() const { return FRx->Free(); }
    std::uint32_t RxQueued() const { return FRx->Used(); }
    // Stores at most RxRoom() bytes and raises EV_RXCHAR (and EV_RXFLAG for the event
    // character); returns how many were taken.
    std::uint32_t Receive(const std::uint8_t* Data, std::uint32_t Count);
    void Raise(std::uint32_t Events);
    // Line errors (CE_ bits) for ClearCommError; frame, overrun, parity and receive
    // overflow raise EV_ERR.
    void AddErrors(std::uint32_t Errors);
    // The line is gone: EV_ERR once, then nothing more happens on it.
    void HangUp();
    bool HungUp() const { return FHungUp; }
    bool TxPending() const { return FWriteOv != nullptr; }
    const std::uint8_t* TxData() const { return FWriteBuf + FWriteDone; }
    std::uint32_t TxLeft() const { return FWriteCount - FWriteDone; }
    // Count bytes of the pending write have been passed on; the last ones complete it
    // and raise EV_TXEMPTY.
    void TxAdvance(std::uint32_t Count);
    bool TxAborted() const { return FTxAborted; }
    const TDcb& State() const { return FDcb; }
    std::uint32_t Mask() const { return FMask; }
    // A caller waits in GetOverlappedResult.
    bool Awaited() const { return FAwaiting > 0; }

private:
    static void Begin(TOverlapped& Overlapped);
    static void Complete(TOverlapped& Overlapped, std::uint32_t Code, std::uint32_t Count);
    void CompleteRead();
    bool Fail(std::uint32_t Code);
    bool Succeed();

    std::shared_ptr<std::mutex> FLock;
    TDcb FDcb;
    bool FStateApplied = false;
    std::uint32_t FMask = 0;
    std::uint32_t FLatched = 0;
    std::uint32_t FErrors = 0;
    bool FHungUp = false;
    bool FTxAborted = false;
    int FAwaiting = 0;  // callers waiting in GetOverlappedResult

    std::unique_ptr<TByteRing> FRx = std::make_unique<TByteRing>(4096);  // receive queue

    TOverlapped* FWaitOv = nullptr;
    std::uint32_t* FWaitEvents = nullptr;
    TOverlapped* FReadOv = nullptr;
    std::uint8_t* FReadBuf = nullptr;
    std::uint32_t FReadCount = 0;
    std::uint32_t FReadDone = 0;
    TOverlapped* FWriteOv = nullptr;
    const std::uint8_t* FWriteBuf = nullptr;
    std::uint32_t FWriteCount = 0;
    std::uint32_t FWriteDone = 0;
};

}  // namespace keydec::comm
