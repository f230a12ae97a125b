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
//     for data must keep processing messages. A handler must not close or reopen the port:
//     closing waits for the worker that is running the handler.
//   - The receive lock guards the receive ring's start and count, the transmit lock the
//     transmit ring's start and count together with the write-request event; each is held
//     only while those words are read or updated, never both at once. CTS, DSR, DCD, Ring
//     and the last event mask are written by the status worker and read without a lock;
//     the counts are read without a lock by GetInBuffUsed, GetOutBuffUsed and CharReady.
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

#include "platform/comm/CommDevice.h"
#include "platform/loop/Component.h"
#include "platform/loop/Sync.h"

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
    void FlushInBuffer();
    void FlushOutBuffer();

    // Configuration.
    TBaudRate GetBaudRate() const { return FBaudRate; }
    void SetBaudRate(TBaudRate Value);
    std::int32_t GetBaud() const;
    void SetBaud(std::int32_t Value);
    TComControl GetControl() const { return FControl.load(std::memory_order_relaxed); }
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
    bool GetCTS() const { return FCTS.load(std::memory_order_relaxed); }
    bool GetDSR() const { return FDSR.load(std::memory_order_relaxed); }
    bool GetDCD() const { return FDCD.load(std::memory_order_relaxed); }
    bool GetRing() const { return FRing.load(std::memory_order_relaxed); }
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
    friend class TStatusThread;
    friend class TReadThread;
    friend class TWriteThread;
    friend class TReadEventThread;
    friend class TStatusEventThread;

    template <class Change>
    void ChangeDcb(Change change);
    bool Escape(std::uint32_t Function);
    void ReadLineStates(std::uint32_t ModemStatus);
    void StopWorkers();
    void DataDispatch();
    void StatusDispatch();

    std::int32_t FComNumber = 2;
    bool FOpen = false;
    bool FDTR = false;
    bool FRTS = false;
    std::atomic<bool> FCTS{false};
    std::atomic<bool> FDSR{false};
    std::atomic<bool> FDCD{false};
    std::atomic<bool> FRing{false};
    std::uint32_t FInSize = 2048;
    std::uint32_t FOutSize = 4096;
    TBaudRate FBaudRate = cbr9600;
    std::atomic<TComControl> FControl{ccNone};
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

    // Receive ring: start and flush count under FInLock; the count is written under it.
    std::unique_ptr<char[]> FInBuffer;
    std::uint32_t FInStart = 0;
    std::atomic<std::uint32_t> FInCount{0};
    std::uint32_t FInFlushes = 0;
    // Transmit ring, the same under FOutLock.
    std::unique_ptr<char[]> FOutBuffer;
    std::uint32_t FOutStart = 0;
    std::atomic<std::uint32_t> FOutCount{0};
    std::uint32_t FOutFlushes = 0;

    std::atomic<std::uint32_t> FLastEventMask{0};

    loop::TEvent FReadRequest{false};
    loop::TEvent FWriteRequest{true};
    loop::TEvent FDataReady{false};
    loop::TEvent FStatusReady{false};
    loop::TCriticalSection FInLock;
    loop::TCriticalSection FOutLock;

    std::unique_ptr<TStatusThread> FStatusThread;
    std::unique_ptr<TReadThread> FReadThread;
    std::unique_ptr<TWriteThread> FWriteThread;
    std::unique_ptr<TReadEventThread> FReadEventThread;
    std::unique_ptr<TStatusEventThread> FStatusEventThread;
};

}  // namespace keydec
