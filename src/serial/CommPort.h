// TCommPort: a non-visual component that owns one serial port "\\.\COMn", with a receive
// ring, a transmit ring and five worker threads (ThStatus, ThRead, ThWrite, EvRead,
// EvStatus) that move bytes between the rings and the device and hand the device's events
// to the UI thread.
//
// Threading contract:
//   - Every public member function is called from one thread, the UI thread of MainLoop();
//     never from two threads at once.
//   - OnOpen and OnClose run inside SetOpen / OpenPort / ClosePort (and the setters that
//     reopen or close), on the calling thread.
//   - OnDataReceived and the line-event handlers run on the UI thread when it processes
//     messages (MainLoop().ProcessMessages()) or waits inside ClosePort. A caller that waits
//     for data must keep processing messages.
//   - A handler may close or reopen the port (SetOpen, SetComNumber, SetIBuffSize, ...). The
//     close happens at once and OnClose fires inside the handler, except that the one event
//     worker whose hand-off runs the handler cannot be waited for: it is told to stop and
//     ends as soon as the handler returns (the next open or close frees it). A close asked
//     for while the port is already closing, from a handler that runs inside ClosePort, does
//     nothing more; the port is closed when that ClosePort returns. A handler must not
//     destroy the component; destroying it closes the port for good, whatever OnClose does.
//   - Each ring (TByteRing) holds its own lock over its start and count; the transmit ring's
//     lock also covers the write-request event, which is never clear while bytes are
//     queued. A lock is held only while those words are read or updated, never two at once.
//     The workers are given the rings, the device and TPortShared when they are created and
//     keep them until they end, so a size changed meanwhile never reaches a running worker.
//   - FlushOutBuffer while the write worker sends: the bytes of that write are discarded
//     (OutBuffUsed is 0 at once) but stay in the ring, not yet counted as room in
//     OutBuffFree, until the write has ended, so new bytes never take their place.
//   - FlushInBuffer and the read worker: see TPortShared::ReadPass. The flush waits at most
//     for one read of bytes the driver already holds; nothing the worker read before the
//     flush is stored after it, and no OnDataReceived comes for bytes it discarded.
//   - CTS, DSR, DCD, Ring and the last event mask are written by the status worker and read
//     without a lock; the counts are read without a lock by GetInBuffUsed, GetOutBuffUsed and
//     CharReady.
//
// Failures are reported by results (0, false) and by the component's own message boxes
// (ApplicationMessageBox): "Can't open COM port" / "COM port error" when the device cannot be
// opened, and the two data/stop bits warnings / "COM port warning".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/comm/ByteRing.h"
#include "platform/comm/CommDevice.h"
#include "platform/loop/Component.h"
#include "platform/loop/Sync.h"
#include "platform/loop/Thread.h"

namespace keydec {

enum TBaudRate : std::uint8_t {
    cbr110,
    cbr300,
    cbr600,
    cbr1200,
    cbr2400,
    cbr4800,
    cbr9600,
    cbr14400,
    cbr19200,
    cbr38400,
    cbr56000,
    cbr57600,
    cbr115200,
    cbr128000,
    cbr256000
};
enum TComControl : std::uint8_t { ccNone, ccSoft, ccHard };
enum TParity : std::uint8_t { paNone, paOdd, paEven, paMark, paSpace };
enum TStopBits : std::uint8_t { sb1_0, sb1_5, sb2_0 };
enum TEventState : std::uint8_t {
    evRxChar,
    evRxEventChar,
    evTxEmpty,
    evCTS,
    evDSR,
    evRlsd,
    evBreak,
    evError,
    evRing
};

// A set of TEventState: member i is bit i, so the word is also the device's event mask.
class TEventStates {
public:
    constexpr TEventStates() = default;
    constexpr TEventStates(std::initializer_list<TEventState> Members) {
        for (TEventState m : Members) Include(m);
    }
    static constexpr TEventStates FromWord(std::uint16_t Word) {
        TEventStates s;
        s.FWord = Word & 0x01FF;
        return s;
    }
    constexpr bool Contains(TEventState Member) const { return (FWord >> Member) & 1; }
    constexpr TEventStates& Include(TEventState Member) {
        FWord = static_cast<std::uint16_t>(FWord | (1u << Member));
        return *this;
    }
    constexpr TEventStates& Exclude(TEventState Member) {
        FWord = static_cast<std::uint16_t>(FWord & ~(1u << Member));
        return *this;
    }
    constexpr std::uint16_t Word() const { return FWord; }
    constexpr bool operator==(const TEventStates&) const = default;

private:
    std::uint16_t FWord = 0;
};

class TCommPort;
class TStatusThread;
class TReadThread;
class TWriteThread;
class TReadEventThread;
class TStatusEventThread;

// What the component shares with its device workers besides the rings and the device: the
// wake-up events, the input line states, the last event mask and the flow control. The
// component owns it for its whole life.
struct TPortShared {
    loop::TEvent ReadRequest{false};
    loop::TEvent WriteRequest{true};
    loop::TEvent DataReady{false};
    loop::TEvent StatusReady{false};
    std::atomic<bool> CTS{false};
    std::atomic<bool> DSR{false};
    std::atomic<bool> DCD{false};
    std::atomic<bool> Ring{false};
    std::atomic<std::uint32_t> LastEventMask{0};
    std::atomic<TComControl> Control{ccNone};
    // A pass of the read worker, from its look at the driver's count to the commit of what it
    // read, runs under ReadPass, and FlushInBuffer discards under it. A read under way at a
    // flush may already hold bytes from before it even where its completion is reported
    // later (Wine's driver reports a read of bytes that are there as pending), so a flush
    // waits for the pass instead of guessing which side of it the bytes came from. A plain
    // mutex, tried in a loop: ThreadSanitizer does not follow a timed lock's clock wait.
    std::mutex ReadPass;
    // The receive ring's flush count when the read worker last stored bytes: a data dispatch
    // whose bytes a flush has discarded since is not delivered (TCommPort::DataDispatch).
    std::atomic<std::uint32_t> StoredAtFlush{0};

    void ReadLineStates(std::uint32_t ModemStatus);
};

using TNotifyEvent = std::function<void(TCommPort* Sender)>;
using TCommErrorEvent = std::function<void(TCommPort* Sender, std::int32_t Error)>;
using TDataReceivedEvent = std::function<void(TCommPort* Sender, std::uint32_t Count)>;

class TCommPort : public loop::TComponent {
public:
    explicit TCommPort(loop::TComponent* AOwner = nullptr);
    ~TCommPort() override;

    // Opening and closing.
    bool GetOpen() const { return FOpen; }
    void SetOpen(bool Value);
    void OpenPort();
    void ClosePort();
    bool IsEnabled() const { return FHandle != nullptr; }
    std::int32_t GetComNumber() const { return FComNumber; }
    void SetComNumber(std::int32_t Value);
    std::uint32_t GetInSize() const { return FInSize; }
    void SetIBuffSize(std::uint32_t Value);
    std::uint32_t GetOutSize() const { return FOutSize; }
    void SetOBuffSize(std::uint32_t Value);

    // Data.
    std::uint32_t PutBlock(const char* Data, std::uint32_t Len);
    std::uint32_t PutChar(char Value);
    std::uint32_t PutString(const char* Text);
    std::uint32_t GetBlock(char* Buffer, std::uint32_t Len);
    char GetChar();
    bool CharReady() const;
    std::uint32_t GetInBuffUsed() const;
    std::uint32_t GetInBuffFree();
    std::uint32_t GetOutBuffUsed() const;
    std::uint32_t GetOutBuffFree();
    std::int32_t GetOutQueCount();
    // Bytes the device has received that the read worker has not moved to the ring yet.
    std::int32_t GetInQueCount();
    void FlushInBuffer();
    void FlushOutBuffer();

    // Configuration.
    TBaudRate GetBaudRate() const { return FBaudRate; }
    void SetBaudRate(TBaudRate Value);
    std::int32_t GetBaud() const;
    void SetBaud(std::int32_t Value);
    TComControl GetControl() const { return FShared.Control.load(std::memory_order_relaxed); }
    void SetComControl(TComControl Value);
    TParity GetParity() const { return FParity; }
    void SetParity(TParity Value);
    TStopBits GetStopBits() const { return FStopBits; }
    void SetStopBits(TStopBits Value);
    std::uint16_t GetDataBits() const { return FDataBits; }
    void SetDataBits(std::uint16_t Value);
    std::uint16_t GetXonLim() const { return FXonLim; }
    void SetXonLim(std::uint16_t Value);
    std::uint16_t GetXoffLim() const { return FXoffLim; }
    void SetXoffLim(std::uint16_t Value);
    std::uint8_t GetXonChar() const { return FXonChar; }
    void SetXonChar(std::uint8_t Value);
    std::uint8_t GetXoffChar() const { return FXoffChar; }
    void SetXoffChar(std::uint8_t Value);
    std::uint8_t GetEventChar() const { return FEventChar; }
    void SetEventChar(std::uint8_t Value);
    void BitsWarning();

    // The device events the status worker waits for; read at each open.
    TEventStates MonitorEvents{evRxChar, evTxEmpty, evCTS, evDSR, evRlsd, evBreak, evError, evRing};

    // Lines.
    bool GetDTR() const { return FDTR; }
    void SetDTR(bool Value);
    bool GetRTS() const { return FRTS; }
    void SetRTS(bool Value);
    bool SetBreak(bool Value);
    void SendBreak(std::uint16_t Ticks);  // Ticks times 55 ms
    void PowerOn();
    void PowerOff();
    // The status worker's copies of the input lines.
    bool GetCTS() const { return FShared.CTS.load(std::memory_order_relaxed); }
    bool GetDSR() const { return FShared.DSR.load(std::memory_order_relaxed); }
    bool GetDCD() const { return FShared.DCD.load(std::memory_order_relaxed); }
    bool GetRing() const { return FShared.Ring.load(std::memory_order_relaxed); }
    // Asks the device: 1 CTS, 2 DSR, 3 ring, 4 DCD; false for anything else or on failure.
    bool GetModemState(int Which);

    // Events; Sender is always this component.
    TCommErrorEvent OnOpen;
    TNotifyEvent OnClose;
    TDataReceivedEvent OnDataReceived;
    TNotifyEvent OnCTSSignal;
    TNotifyEvent OnDCDSignal;
    TNotifyEvent OnDSRSignal;
    TNotifyEvent OnRingSignal;
    TNotifyEvent OnRxDSignal;
    TNotifyEvent OnRxEventSignal;
    TNotifyEvent OnTxDSignal;
    TNotifyEvent OnBreakSignal;
    TCommErrorEvent OnErrorSignal;

private:
    template <class Change>
    void ChangeDcb(Change change);
    // Puts every setting into the device's control block in one write.
    void ApplySettings();
    bool Escape(std::uint32_t Function);
    void StopWorkers();
    void FreeRetiredWorkers();
    void DataDispatch();
    void StatusDispatch();

    std::int32_t FComNumber = 2;
    bool FOpen = false;
    bool FClosing = false;
    bool FDestroying = false;
    bool FDTR = false;
    bool FRTS = false;
    std::uint32_t FInSize = 2048;
    std::uint32_t FOutSize = 4096;
    TBaudRate FBaudRate = cbr9600;
    TParity FParity = paNone;
    TStopBits FStopBits = sb1_0;
    std::uint16_t FDataBits = 8;
    std::uint16_t FXonLim = 0;
    std::uint16_t FXoffLim = 1024;
    std::uint8_t FXonChar = 0x11;
    std::uint8_t FXoffChar = 0x13;
    std::uint8_t FEventChar = 0;

    comm::TCommHandle FHandle;
    comm::TDcb FDcb;
    TPortShared FShared;
    // The rings exist while the port is open.
    std::unique_ptr<comm::TByteRing> FInRing;
    std::unique_ptr<comm::TByteRing> FOutRing;

    std::unique_ptr<TStatusThread> FStatusThread;
    std::unique_ptr<TReadThread> FReadThread;
    std::unique_ptr<TWriteThread> FWriteThread;
    std::unique_ptr<TReadEventThread> FReadEventThread;
    std::unique_ptr<TStatusEventThread> FStatusEventThread;
    // Event workers stopped from inside their own hand-off; they end when it returns.
    std::vector<std::unique_ptr<loop::TThread>> FRetired;
    // Dispatches running on the UI thread (nested ones included).
    int FDataDispatches = 0;
    int FStatusDispatches = 0;
};

}  // namespace keydec
