#include "serial/CommPort.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/comm/CommOpen.h"
#include "platform/loop/MessageBox.h"
#include "platform/loop/MessageLoop.h"
#include "serial/EvRead.h"
#include "serial/EvStatus.h"
#include "serial/ThRead.h"
#include "serial/ThStatus.h"
#include "serial/ThWrite.h"

namespace keydec {
namespace {

constexpr std::int32_t kBaudRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                       19200, 38400, 56000, 57600, 115200, 128000, 256000};
constexpr std::uint32_t kControlFlags[] = {0x0001, 0x1311, 0x202D};

// Closing looks at a worker's transfer this often...
constexpr auto kStallCheck = std::chrono::milliseconds(100);
// ...and aborts a write only after this many looks in a row without progress: a loaded
// machine may leave the worker unscheduled for a while, and queued bytes must still go out.
constexpr int kStalledChecks = 10;
// How long FlushInBuffer waits for the read worker's pass before it aborts the read again.
constexpr auto kFlushWait = std::chrono::milliseconds(20);

// XoffLim is kept within the receive queue and the control block's 16 bits.
std::uint16_t ClampXoffLim(std::uint16_t Value, std::uint32_t InSize) {
    return static_cast<std::uint16_t>(
        std::min<std::uint32_t>(Value, std::min<std::uint32_t>(InSize, 65535)));
}

}  // namespace

TCommPort::TCommPort(loop::TComponent* AOwner) : loop::TComponent(AOwner) {
    loop::MainLoop();  // the first component's thread becomes the UI thread
}

TCommPort::~TCommPort() {
    FDestroying = true;  // an OnClose handler that reopens does nothing now
    ClosePort();
    for (auto& worker : FRetired) worker->WaitFor();
}

void TPortShared::ReadLineStates(std::uint32_t ModemStatus) {
    CTS = (ModemStatus & comm::MS_CTS_ON) != 0;
    DSR = (ModemStatus & comm::MS_DSR_ON) != 0;
    DCD = (ModemStatus & comm::MS_RLSD_ON) != 0;
    Ring = (ModemStatus & comm::MS_RING_ON) != 0;
}

void TCommPort::SetOpen(bool Value) {
    if (Value == FOpen) return;
    if (Value)
        OpenPort();
    else
        ClosePort();
}

void TCommPort::OpenPort() {
    if (FOpen || FDestroying) return;
    FreeRetiredWorkers();
    FOutRing = std::make_unique<comm::TByteRing>(FOutSize, &FShared.WriteRequest);
    FInRing = std::make_unique<comm::TByteRing>(FInSize);
    comm::SetLastError(0);

    const std::string name = "\\\\.\\COM" + std::to_string(FComNumber);
    std::string reason;
    FHandle = comm::CreateCommFile(name, &reason);
    if (!FHandle) {
        FOutRing.reset();
        FInRing.reset();
        loop::ApplicationMessageBox(
            reason.empty() ? "Can't open COM port" : "Can't open COM port\n" + reason,
            "COM port error", loop::TMessageIcon::Error);
        return;
    }
    FHandle->SetupComm(FInRing->Size(), FOutRing->Size());
    FHandle->SetCommTimeouts(comm::TCommTimeouts{});

    // One write of the whole configuration: set one at a time, a valid pair such as 5 data
    // bits with 1.5 stop bits would pass through a state the device refuses. The warnings
    // come as from the stop bits' and the data bits' setters.
    FXoffLim = ClampXoffLim(FXoffLim, FInSize);
    ApplySettings();
    BitsWarning();
    BitsWarning();

    FShared.ReadRequest.ResetEvent();
    FShared.WriteRequest.ResetEvent();
    FShared.DataReady.ResetEvent();
    FShared.StatusReady.ResetEvent();
    FShared.StoredAtFlush = 0;  // the flush count of the new ring
    comm::TCommDevice& device = *FHandle;
    FStatusThread = std::make_unique<TStatusThread>(FShared, device, *FOutRing, MonitorEvents);
    FReadThread = std::make_unique<TReadThread>(FShared, device, *FInRing);
    FWriteThread = std::make_unique<TWriteThread>(FShared, device, *FOutRing);
    FReadEventThread =
        std::make_unique<TReadEventThread>(FShared.DataReady, [this] { DataDispatch(); });
    FStatusEventThread =
        std::make_unique<TStatusEventThread>(FShared.StatusReady, [this] { StatusDispatch(); });

    FOpen = true;
    SetDTR(FDTR);
    SetRTS(FRTS);
    if (OnOpen) OnOpen(this, static_cast<std::int32_t>(comm::GetLastError()));
}

void TCommPort::StopWorkers() {
    // Each worker is stopped completely before the next; waiting on the UI thread keeps
    // serving the event workers' hand-offs.
    FStatusThread->Terminate();
    FHandle->SetCommMask(0);
    FStatusThread->WaitFor();
    FStatusThread.reset();

    // A read that waits for bytes a flush has discarded would wait for ever.
    FReadThread->Terminate();
    FShared.ReadRequest.SetEvent();
    while (!FReadThread->WaitFor(kStallCheck)) FHandle->PurgeComm(comm::PURGE_RXABORT);
    FReadThread.reset();

    // The write worker sends what is queued first. A transfer that makes no progress (flow
    // control, a line that has gone) is aborted.
    FWriteThread->Terminate();
    FShared.WriteRequest.SetEvent();
    auto unsent = [this] {
        std::uint32_t errors = 0;
        comm::TComStat stat;
        FHandle->ClearCommError(errors, &stat);
        return std::uint64_t(FOutRing->Used()) + stat.cbOutQue;
    };
    // A line that has gone will never take the bytes: no point in waiting for it.
    auto hungUp = [this] {
        std::uint32_t lines = 0;
        return !FHandle->GetCommModemStatus(lines) &&
               comm::GetLastError() == comm::ERROR_DEVICE_NOT_CONNECTED;
    };
    std::uint64_t last = unsent();
    int stalled = 0;
    while (!FWriteThread->WaitFor(kStallCheck)) {
        const std::uint64_t now = unsent();
        stalled = now == last ? stalled + 1 : 0;
        if (stalled >= kStalledChecks || (stalled > 0 && hungUp()))
            FHandle->PurgeComm(comm::PURGE_TXABORT);
        last = now;
    }
    FWriteThread.reset();

    // An event worker whose hand-off is running the handler that closes cannot end before
    // the handler returns; it is left to end then.
    auto stopEventWorker = [this](auto& worker, loop::TEvent& wake, bool inHandOff) {
        worker->Terminate();
        wake.SetEvent();
        if (inHandOff)
            FRetired.push_back(std::move(worker));
        else
            worker->WaitFor();
        worker.reset();
    };
    stopEventWorker(FReadEventThread, FShared.DataReady, FDataDispatches > 0);
    stopEventWorker(FStatusEventThread, FShared.StatusReady, FStatusDispatches > 0);
}

void TCommPort::FreeRetiredWorkers() {
    std::erase_if(FRetired, [](const auto& worker) { return worker->Finished(); });
}

void TCommPort::ClosePort() {
    if (!FOpen || FClosing) return;
    FClosing = true;
    FShared.CTS = false;
    FShared.DSR = false;
    FShared.DCD = false;
    FShared.Ring = false;
    StopWorkers();
    FHandle.reset();
    FInRing.reset();
    FOutRing.reset();
    FOpen = false;
    FClosing = false;
    FreeRetiredWorkers();
    if (OnClose) OnClose(this);
}

void TCommPort::SetComNumber(std::int32_t Value) {
    if (FOpen) ClosePort();
    FComNumber = Value;
}

// The size is stored before closing, so that an OnClose handler that opens the port again
// already gets the new rings.
void TCommPort::SetIBuffSize(std::uint32_t Value) {
    const bool wasOpen = FOpen;
    FInSize = Value;
    ClosePort();
    if (wasOpen) OpenPort();
}

void TCommPort::SetOBuffSize(std::uint32_t Value) {
    const bool wasOpen = FOpen;
    FOutSize = Value;
    ClosePort();
    if (wasOpen) OpenPort();
}

std::uint32_t TCommPort::PutBlock(const char* Data, std::uint32_t Len) {
    return FHandle ? FOutRing->Put(Data, Len) : 0;
}

std::uint32_t TCommPort::PutChar(char Value) { return PutBlock(&Value, 1); }

std::uint32_t TCommPort::PutString(const char* Text) {
    return Text ? PutBlock(Text, static_cast<std::uint32_t>(std::strlen(Text))) : 0;
}

std::uint32_t TCommPort::GetBlock(char* Buffer, std::uint32_t Len) {
    if (!FHandle || FInRing->Used() == 0) return 0;
    const std::uint32_t taken = FInRing->Get(Buffer, Len);
    // Bytes that waited in the driver for room can come now.
    FShared.ReadRequest.SetEvent();
    return taken;
}

char TCommPort::GetChar() {
    char value = 0;
    GetBlock(&value, 1);
    return value;
}

bool TCommPort::CharReady() const { return GetInBuffUsed() != 0; }

std::uint32_t TCommPort::GetInBuffUsed() const { return FInRing ? FInRing->Used() : 0; }

std::uint32_t TCommPort::GetInBuffFree() { return FInRing ? FInRing->Free() : FInSize; }

std::uint32_t TCommPort::GetOutBuffUsed() const { return FOutRing ? FOutRing->Used() : 0; }

std::uint32_t TCommPort::GetOutBuffFree() { return FOutRing ? FOutRing->Free() : FOutSize; }

std::int32_t TCommPort::GetOutQueCount() {
    if (!FHandle) return 0;
    std::uint32_t errors = 0;
    comm::TComStat stat;
    FHandle->ClearCommError(errors, &stat);
    return static_cast<std::int32_t>(stat.cbOutQue);
}

std::int32_t TCommPort::GetInQueCount() {
    if (!FHandle) return 0;
    std::uint32_t errors = 0;
    comm::TComStat stat;
    FHandle->ClearCommError(errors, &stat);
    return static_cast<std::int32_t>(stat.cbInQue);
}

void TCommPort::FlushInBuffer() {
    if (!FHandle) {
        if (FInRing) FInRing->Flush();
        return;
    }
    // The read worker's pass ends with the read it has begun, which asks only for bytes the
    // driver holds; one that waits all the same (bytes taken by a purge from elsewhere) is
    // aborted until the pass lets go.
    std::unique_lock<std::mutex> pass(FShared.ReadPass, std::defer_lock);
    auto abortAt = std::chrono::steady_clock::now() + kFlushWait;
    while (!pass.try_lock()) {
        if (std::chrono::steady_clock::now() >= abortAt) {
            FHandle->PurgeComm(comm::PURGE_RXABORT);
            abortAt = std::chrono::steady_clock::now() + kFlushWait;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FHandle->PurgeComm(comm::PURGE_RXABORT | comm::PURGE_RXCLEAR);
    FInRing->Flush();
}

void TCommPort::FlushOutBuffer() {
    // The ring first, then the device: a write the worker starts in between sees the flush
    // and aborts itself, one already pending is aborted here. The bytes of that write stay
    // in the ring until it has ended, so new ones never take their place meanwhile.
    if (FOutRing) FOutRing->Flush();
    if (FHandle) FHandle->PurgeComm(comm::PURGE_TXABORT | comm::PURGE_TXCLEAR);
}

template <class Change>
void TCommPort::ChangeDcb(Change change) {
    if (!FHandle) return;
    FHandle->GetCommState(FDcb);
    change(FDcb);
    FHandle->SetCommState(FDcb);
}

// Every setter writes the whole configuration, not only its own field: a setting the device
// refused in passing (1.5 stop bits before the 5 data bits that go with them) is applied
// with the next one.
void TCommPort::ApplySettings() {
    ChangeDcb([&](comm::TDcb& dcb) {
        const TComControl control = GetControl();
        dcb.Flags = control <= ccHard ? kControlFlags[control] : kControlFlags[ccNone];
        dcb.BaudRate = static_cast<std::uint32_t>(GetBaud());
        dcb.Parity = FParity;
        dcb.StopBits = FStopBits;
        dcb.ByteSize = static_cast<std::uint8_t>(FDataBits);
        dcb.XonLim = FXonLim;
        dcb.XoffLim = FXoffLim;
        dcb.XonChar = FXonChar;
        dcb.XoffChar = FXoffChar;
        dcb.EvtChar = FEventChar;
    });
}

void TCommPort::SetBaudRate(TBaudRate Value) {
    FBaudRate = Value;
    ApplySettings();
}

std::int32_t TCommPort::GetBaud() const {
    return FBaudRate <= cbr256000 ? kBaudRates[FBaudRate] : 0;
}

void TCommPort::SetBaud(std::int32_t Value) {
    const auto* found = std::find(std::begin(kBaudRates), std::end(kBaudRates), Value);
    if (found != std::end(kBaudRates))
        SetBaudRate(static_cast<TBaudRate>(found - std::begin(kBaudRates)));
}

void TCommPort::SetComControl(TComControl Value) {
    FShared.Control = Value;
    ApplySettings();
}

void TCommPort::SetParity(TParity Value) {
    FParity = Value;
    ApplySettings();
}

void TCommPort::SetStopBits(TStopBits Value) {
    FStopBits = Value;
    if (!FHandle) return;
    ApplySettings();
    BitsWarning();
}

void TCommPort::SetDataBits(std::uint16_t Value) {
    FDataBits = Value < 5 || Value > 8 ? 8 : Value;
    if (!FHandle) return;
    ApplySettings();
    BitsWarning();
}

void TCommPort::SetXonLim(std::uint16_t Value) {
    FXonLim = Value;
    ApplySettings();
}

void TCommPort::SetXoffLim(std::uint16_t Value) {
    FXoffLim = ClampXoffLim(Value, FInSize);
    ApplySettings();
}

void TCommPort::SetXonChar(std::uint8_t Value) {
    FXonChar = Value;
    ApplySettings();
}

void TCommPort::SetXoffChar(std::uint8_t Value) {
    FXoffChar = Value;
    ApplySettings();
}

void TCommPort::SetEventChar(std::uint8_t Value) {
    FEventChar = Value;
    ApplySettings();
}

void TCommPort::BitsWarning() {
    if (FDataBits == 5 && FStopBits == sb2_0)
        loop::ApplicationMessageBox("Invalid combination (5 data bits with 2 stop bits)",
                                    "COM port warning", loop::TMessageIcon::Warning);
    if (FDataBits != 5 && FStopBits == sb1_5)
        loop::ApplicationMessageBox("Invalid combination (6,7 or 8 data bits with 1.5 stop bits)",
                                    "COM port warning", loop::TMessageIcon::Warning);
}

bool TCommPort::Escape(std::uint32_t Function) {
    return FHandle && FHandle->EscapeCommFunction(Function);
}

void TCommPort::SetDTR(bool Value) {
    if (!FOpen || Escape(Value ? comm::SETDTR : comm::CLRDTR)) FDTR = Value;
}

void TCommPort::SetRTS(bool Value) {
    if (!FOpen || Escape(Value ? comm::SETRTS : comm::CLRRTS)) FRTS = Value;
}

bool TCommPort::SetBreak(bool Value) {
    return FOpen && Escape(Value ? comm::SETBREAK : comm::CLRBREAK);
}

void TCommPort::SendBreak(std::uint16_t Ticks) {
    if (FHandle) Escape(comm::SETBREAK);
    std::this_thread::sleep_for(std::chrono::milliseconds(55) * Ticks);
    if (FHandle) Escape(comm::CLRBREAK);
}

void TCommPort::PowerOn() {
    Escape(comm::SETDTR);
    Escape(comm::SETRTS);
    FDTR = true;
    FRTS = true;
}

void TCommPort::PowerOff() {
    Escape(comm::CLRDTR);
    Escape(comm::CLRRTS);
    FDTR = false;
    FRTS = false;
}

bool TCommPort::GetModemState(int Which) {
    std::uint32_t status = 0;
    if (!FHandle || !FHandle->GetCommModemStatus(status)) return false;
    switch (Which) {
        case 1:
            return status & comm::MS_CTS_ON;
        case 2:
            return status & comm::MS_DSR_ON;
        case 3:
            return status & comm::MS_RING_ON;
        case 4:
            return status & comm::MS_RLSD_ON;
        default:
            return false;
    }
}

// The dispatches count themselves, so that a handler that closes the port knows which event
// worker is waiting for it (StopWorkers).
void TCommPort::DataDispatch() {
    if (!OnDataReceived) return;
    // Every byte this dispatch was for has been discarded by a flush since; the handler's
    // next call comes with bytes that arrived after it.
    if (FInRing && FShared.StoredAtFlush != FInRing->Flushes()) return;
    ++FDataDispatches;
    struct TDone {
        int& Count;
        ~TDone() { --Count; }
    } done{FDataDispatches};
    OnDataReceived(this, GetInBuffUsed());
}

void TCommPort::StatusDispatch() {
    ++FStatusDispatches;
    struct TDone {
        int& Count;
        ~TDone() { --Count; }
    } done{FStatusDispatches};
    const std::uint32_t mask = FShared.LastEventMask.load();
    if ((mask & comm::EV_CTS) && OnCTSSignal) OnCTSSignal(this);
    if ((mask & comm::EV_RLSD) && OnDCDSignal) OnDCDSignal(this);
    if ((mask & comm::EV_DSR) && OnDSRSignal) OnDSRSignal(this);
    if ((mask & comm::EV_RING) && OnRingSignal) OnRingSignal(this);
    if ((mask & comm::EV_RXCHAR) && OnRxDSignal) OnRxDSignal(this);
    if ((mask & comm::EV_RXFLAG) && OnRxEventSignal) OnRxEventSignal(this);
    if ((mask & comm::EV_TXEMPTY) && OnTxDSignal) OnTxDSignal(this);
    if ((mask & comm::EV_BREAK) && OnBreakSignal) OnBreakSignal(this);
    // The dispatch runs on the UI thread and has only that thread's last error at hand.
    if ((mask & comm::EV_ERR) && OnErrorSignal)
        OnErrorSignal(this, static_cast<std::int32_t>(comm::GetLastError()));
}

}  // namespace keydec
