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

}  // namespace

TCommPort::TCommPort(loop::TComponent* AOwner) : loop::TComponent(AOwner) {
    loop::MainLoop();  // the first component's thread becomes the UI thread
}

TCommPort::~TCommPort() { ClosePort(); }

void TCommPort::SetOpen(bool Value) {
    if (Value == FOpen) return;
    if (Value)
        OpenPort();
    else
        ClosePort();
}

void TCommPort::OpenPort() {
    if (FOpen) return;
    FOutBuffer = std::make_unique<char[]>(FOutSize);
    FInBuffer = std::make_unique<char[]>(FInSize);
    FOutStart = FInStart = 0;
    FOutCount = FInCount = 0;
    comm::SetLastError(0);

    const std::string name = "\\\\.\\COM" + std::to_string(FComNumber);
    std::string reason;
    FHandle = comm::CreateCommFile(name, &reason);
    if (!FHandle) {
        FOutBuffer.reset();
        FInBuffer.reset();
        loop::ApplicationMessageBox(
            reason.empty() ? "Can't open COM port" : "Can't open COM port\n" + reason,
            "COM port error", loop::TMessageIcon::Error);
        return;
    }
    FHandle->SetupComm(FInSize, FOutSize);
    FHandle->SetCommTimeouts(comm::TCommTimeouts{});

    SetComControl(GetControl());
    SetBaudRate(FBaudRate);
    SetParity(FParity);
    SetStopBits(FStopBits);
    SetDataBits(FDataBits);
    SetXonLim(FXonLim);
    SetXoffLim(FXoffLim);
    SetXonChar(FXonChar);
    SetXoffChar(FXoffChar);
    SetEventChar(FEventChar);

    FReadRequest.ResetEvent();
    FWriteRequest.ResetEvent();
    FDataReady.ResetEvent();
    FStatusReady.ResetEvent();
    FStatusThread = std::make_unique<TStatusThread>(this, MonitorEvents);
    FReadThread = std::make_unique<TReadThread>(this);
    FWriteThread = std::make_unique<TWriteThread>(this);
    FReadEventThread = std::make_unique<TReadEventThread>(this);
    FStatusEventThread = std::make_unique<TStatusEventThread>(this);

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
    FReadRequest.SetEvent();
    while (!FReadThread->WaitFor(kStallCheck)) FHandle->PurgeComm(comm::PURGE_RXABORT);
    FReadThread.reset();

    // The write worker sends what is queued first. A transfer that makes no progress (flow
    // control, a line that has gone) is aborted.
    FWriteThread->Terminate();
    FWriteRequest.SetEvent();
    auto unsent = [this] {
        std::uint32_t errors = 0;
        comm::TComStat stat;
        FHandle->ClearCommError(errors, &stat);
        return std::uint64_t(FOutCount.load()) + stat.cbOutQue;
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

    FReadEventThread->Terminate();
    FDataReady.SetEvent();
    FReadEventThread->WaitFor();
    FReadEventThread.reset();

    FStatusEventThread->Terminate();
    FStatusReady.SetEvent();
    FStatusEventThread->WaitFor();
    FStatusEventThread.reset();
}

void TCommPort::ClosePort() {
    if (!FOpen) return;
    FCTS = false;
    FDSR = false;
    FDCD = false;
    FRing = false;
    StopWorkers();
    FHandle.reset();
    FInBuffer.reset();
    FOutBuffer.reset();
    {
        std::lock_guard<loop::TCriticalSection> lock(FInLock);
        FInStart = 0;
        FInCount = 0;
    }
    {
        std::lock_guard<loop::TCriticalSection> lock(FOutLock);
        FOutStart = 0;
        FOutCount = 0;
    }
    FOpen = false;
    if (OnClose) OnClose(this);
}

void TCommPort::SetComNumber(std::int32_t Value) {
    if (FOpen) ClosePort();
    FComNumber = Value;
}

void TCommPort::SetIBuffSize(std::uint32_t Value) {
    const bool wasOpen = FOpen;
    ClosePort();
    FInSize = Value;
    if (wasOpen) OpenPort();
}

void TCommPort::SetOBuffSize(std::uint32_t Value) {
    const bool wasOpen = FOpen;
    ClosePort();
    FOutSize = Value;
    if (wasOpen) OpenPort();
}

std::uint32_t TCommPort::PutBlock(const char* Data, std::uint32_t Len) {
    if (!FHandle) return 0;
    std::uint32_t start, count;
    {
        std::lock_guard<loop::TCriticalSection> lock(FOutLock);
        start = FOutStart;
        count = FOutCount.load();
    }
    const std::uint64_t size = FOutSize;
    const std::uint64_t end = std::uint64_t(start) + count;
    std::uint64_t index, first, second = 0;
    if (end < size) {
        index = end;
        first = std::min<std::uint64_t>(Len, size - end);
        if (Len > size - end) second = std::min<std::uint64_t>(Len - (size - end), start);
    } else {
        index = end - size;
        first = std::min<std::uint64_t>(Len, start - index);
    }
    std::memcpy(FOutBuffer.get() + index, Data, first);
    std::memcpy(FOutBuffer.get(), Data + first, second);
    const auto queued = static_cast<std::uint32_t>(first + second);
    {
        std::lock_guard<loop::TCriticalSection> lock(FOutLock);
        FOutCount += queued;
        if (queued != 0) FWriteRequest.SetEvent();
    }
    return queued;
}

std::uint32_t TCommPort::PutChar(char Value) { return PutBlock(&Value, 1); }

std::uint32_t TCommPort::PutString(const char* Text) {
    return Text ? PutBlock(Text, static_cast<std::uint32_t>(std::strlen(Text))) : 0;
}

std::uint32_t TCommPort::GetBlock(char* Buffer, std::uint32_t Len) {
    if (!FHandle || FInCount.load() == 0) return 0;
    std::uint32_t start, count;
    {
        std::lock_guard<loop::TCriticalSection> lock(FInLock);
        start = FInStart;
        count = FInCount.load();
    }
    const std::uint64_t size = FInSize;
    const std::uint64_t end = std::uint64_t(start) + count;
    std::uint64_t first, second = 0;
    if (end < size) {
        first = std::min<std::uint64_t>(Len, count);
    } else {
        first = std::min<std::uint64_t>(Len, size - start);
        if (Len > size - start) second = std::min<std::uint64_t>(Len - (size - start), end - size);
    }
    std::memcpy(Buffer, FInBuffer.get() + start, first);
    std::memcpy(Buffer + first, FInBuffer.get(), second);
    const auto taken = static_cast<std::uint32_t>(first + second);
    {
        std::lock_guard<loop::TCriticalSection> lock(FInLock);
        FInCount -= taken;
        FInStart += taken;
        if (FInStart >= FInSize) FInStart -= FInSize;
    }
    // Bytes that waited in the driver for room can come now.
    FReadRequest.SetEvent();
    return taken;
}

char TCommPort::GetChar() {
    char value = 0;
    GetBlock(&value, 1);
    return value;
}

bool TCommPort::CharReady() const { return FInCount.load() != 0; }

std::uint32_t TCommPort::GetInBuffUsed() const { return FInCount.load(); }

std::uint32_t TCommPort::GetInBuffFree() {
    std::lock_guard<loop::TCriticalSection> lock(FInLock);
    return FInSize - FInCount.load();
}

std::uint32_t TCommPort::GetOutBuffUsed() const { return FOutCount.load(); }

std::uint32_t TCommPort::GetOutBuffFree() {
    std::lock_guard<loop::TCriticalSection> lock(FOutLock);
    return FOutSize - FOutCount.load();
}

std::int32_t TCommPort::GetOutQueCount() {
    if (!FHandle) return 0;
    std::uint32_t errors = 0;
    comm::TComStat stat;
    FHandle->ClearCommError(errors, &stat);
    return static_cast<std::int32_t>(stat.cbOutQue);
}

void TCommPort::FlushInBuffer() {
    if (FHandle) FHandle->PurgeComm(comm::PURGE_RXABORT | comm::PURGE_RXCLEAR);
    std::lock_guard<loop::TCriticalSection> lock(FInLock);
    // The unread bytes are consumed rather than the start reset, so the read worker's
    // position for its next bytes, the ring's end, stays where it is.
    if (FInBuffer) {
        const std::uint64_t end = std::uint64_t(FInStart) + FInCount.load();
        FInStart = static_cast<std::uint32_t>(end >= FInSize ? end - FInSize : end);
    }
    FInCount = 0;
    ++FInFlushes;
}

void TCommPort::FlushOutBuffer() {
    // The ring first, then the device: a write the worker starts in between sees the flush
    // count change and aborts itself, one already pending is aborted here.
    {
        std::lock_guard<loop::TCriticalSection> lock(FOutLock);
        FWriteRequest.ResetEvent();
        FOutCount = 0;
        ++FOutFlushes;
    }
    if (FHandle) FHandle->PurgeComm(comm::PURGE_TXABORT | comm::PURGE_TXCLEAR);
}

template <class Change>
void TCommPort::ChangeDcb(Change change) {
    if (!FHandle) return;
    FHandle->GetCommState(FDcb);
    change(FDcb);
    FHandle->SetCommState(FDcb);
}

void TCommPort::SetBaudRate(TBaudRate Value) {
    FBaudRate = Value;
    ChangeDcb([&](comm::TDcb& dcb) { dcb.BaudRate = static_cast<std::uint32_t>(GetBaud()); });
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
    FControl = Value;
    ChangeDcb([&](comm::TDcb& dcb) {
        dcb.Flags = Value <= ccHard ? kControlFlags[Value] : kControlFlags[ccNone];
    });
}

void TCommPort::SetParity(TParity Value) {
    FParity = Value;
    ChangeDcb([&](comm::TDcb& dcb) { dcb.Parity = Value; });
}

void TCommPort::SetStopBits(TStopBits Value) {
    FStopBits = Value;
    if (!FHandle) return;
    ChangeDcb([&](comm::TDcb& dcb) { dcb.StopBits = Value; });
    BitsWarning();
}

void TCommPort::SetDataBits(std::uint16_t Value) {
    FDataBits = Value < 5 || Value > 8 ? 8 : Value;
    if (!FHandle) return;
    ChangeDcb([&](comm::TDcb& dcb) { dcb.ByteSize = static_cast<std::uint8_t>(FDataBits); });
    BitsWarning();
}

void TCommPort::SetXonLim(std::uint16_t Value) {
    FXonLim = Value;
    ChangeDcb([&](comm::TDcb& dcb) { dcb.XonLim = Value; });
}

void TCommPort::SetXoffLim(std::uint16_t Value) {
    FXoffLim = static_cast<std::uint16_t>(
        std::min<std::uint32_t>(Value, std::min<std::uint32_t>(FInSize, 65535)));
    ChangeDcb([&](comm::TDcb& dcb) { dcb.XoffLim = FXoffLim; });
}

void TCommPort::SetXonChar(std::uint8_t Value) {
    FXonChar = Value;
    ChangeDcb([&](comm::TDcb& dcb) { dcb.XonChar = Value; });
}

void TCommPort::SetXoffChar(std::uint8_t Value) {
    FXoffChar = Value;
    ChangeDcb([&](comm::TDcb& dcb) { dcb.XoffChar = Value; });
}

void TCommPort::SetEventChar(std::uint8_t Value) {
    FEventChar = Value;
    ChangeDcb([&](comm::TDcb& dcb) { dcb.EvtChar = Value; });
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

void TCommPort::ReadLineStates(std::uint32_t ModemStatus) {
    FCTS = (ModemStatus & comm::MS_CTS_ON) != 0;
    FDSR = (ModemStatus & comm::MS_DSR_ON) != 0;
    FDCD = (ModemStatus & comm::MS_RLSD_ON) != 0;
    FRing = (ModemStatus & comm::MS_RING_ON) != 0;
}

void TCommPort::DataDispatch() {
    if (OnDataReceived) OnDataReceived(this, FInCount.load());
}

void TCommPort::StatusDispatch() {
    const std::uint32_t mask = FLastEventMask.load();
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
