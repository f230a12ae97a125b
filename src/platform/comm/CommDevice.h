// The serial device as the port component sees it: the duties of the Windows serial calls,
// with their names, constants and completion rules, over our own implementations (termios
// in TermiosComm, an in-memory line in the tests).
//
// Semantics every implementation keeps:
//   - Events are latched: a WaitCommEvent reports the events in the mask that happened since
//     the previous wait or SetCommMask and completes at once when there are any; otherwise it
//     is pending until one happens. SetCommMask (with 0 in particular) completes a pending
//     wait with no bits. With an empty mask a wait fails with ERROR_INVALID_PARAMETER.
//   - The driver keeps a receive queue of the SetupComm size; ClearCommError counts it in
//     cbInQue. A ReadFile of at most cbInQue bytes completes at once; a larger one is
//     pending until every requested byte has arrived (zero time-outs). Bytes that do not fit
//     wait below the driver (in the kernel, or in the fake line) without anyone polling.
//     A driver may take bytes from below in batches, but ClearCommError, and
//     GetOverlappedResult before it waits, count every byte that has come by then and fits.
//   - A WriteFile completes when every byte has been passed on; it stays pending while the
//     line holds them (flow control, a full transmitter, a hung-up line).
//   - PurgeComm with PURGE_TXABORT / PURGE_RXABORT ends a pending write / read with
//     ERROR_OPERATION_ABORTED; the *CLEAR flags discard the queued bytes.
//   - A hung-up line (an adapter unplugged, the far end of a pseudo-terminal closed) is
//     reported once as EV_ERR; afterwards waits and writes stay pending until purged or
//     the mask changes, the bytes already received can still be read, and line calls fail.
//   - Completion of a pending operation sets the TOverlapped's event (manual-reset);
//     starting an operation clears it.
//
// Threading: one device may be used by several threads at once, one pending operation of
// each kind (wait, read, write) at a time. A failing call sets the calling thread's last
// error (GetLastError); a successful one leaves it as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/loop/Sync.h"

namespace keydec::comm {

// Event mask bits.
inline constexpr std::uint32_t EV_RXCHAR = 0x0001;
inline constexpr std::uint32_t EV_RXFLAG = 0x0002;
inline constexpr std::uint32_t EV_TXEMPTY = 0x0004;
inline constexpr std::uint32_t EV_CTS = 0x0008;
inline constexpr std::uint32_t EV_DSR = 0x0010;
inline constexpr std::uint32_t EV_RLSD = 0x0020;
inline constexpr std::uint32_t EV_BREAK = 0x0040;
inline constexpr std::uint32_t EV_ERR = 0x0080;
inline constexpr std::uint32_t EV_RING = 0x0100;

// Modem status bits.
inline constexpr std::uint32_t MS_CTS_ON = 0x0010;
inline constexpr std::uint32_t MS_DSR_ON = 0x0020;
inline constexpr std::uint32_t MS_RING_ON = 0x0040;
inline constexpr std::uint32_t MS_RLSD_ON = 0x0080;

// PurgeComm flags.
inline constexpr std::uint32_t PURGE_TXABORT = 0x0001;
inline constexpr std::uint32_t PURGE_RXABORT = 0x0002;
inline constexpr std::uint32_t PURGE_TXCLEAR = 0x0004;
inline constexpr std::uint32_t PURGE_RXCLEAR = 0x0008;

// EscapeCommFunction functions.
inline constexpr std::uint32_t SETRTS = 3;
inline constexpr std::uint32_t CLRRTS = 4;
inline constexpr std::uint32_t SETDTR = 5;
inline constexpr std::uint32_t CLRDTR = 6;
inline constexpr std::uint32_t SETBREAK = 8;
inline constexpr std::uint32_t CLRBREAK = 9;

// Line error bits of ClearCommError.
inline constexpr std::uint32_t CE_RXOVER = 0x0001;
inline constexpr std::uint32_t CE_OVERRUN = 0x0002;
inline constexpr std::uint32_t CE_RXPARITY = 0x0004;
inline constexpr std::uint32_t CE_FRAME = 0x0008;
inline constexpr std::uint32_t CE_BREAK = 0x0010;

// Error codes.
inline constexpr std::uint32_t ERROR_SUCCESS = 0;
inline constexpr std::uint32_t ERROR_INVALID_FUNCTION = 1;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_GEN_FAILURE = 31;
inline constexpr std::uint32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_OPERATION_ABORTED = 995;
inline constexpr std::uint32_t ERROR_IO_INCOMPLETE = 996;
inline constexpr std::uint32_t ERROR_IO_PENDING = 997;
inline constexpr std::uint32_t ERROR_DEVICE_NOT_CONNECTED = 1167;

// The calling thread's last error code.
std::uint32_t GetLastError();
void SetLastError(std::uint32_t Code);

// Bits of TDcb::Flags.
inline constexpr std::uint32_t DCB_BINARY = 0x0001;
inline constexpr std::uint32_t DCB_PARITY = 0x0002;
inline constexpr std::uint32_t DCB_OUTX_CTS_FLOW = 0x0004;
inline constexpr std::uint32_t DCB_OUTX_DSR_FLOW = 0x0008;
inline constexpr std::uint32_t DCB_DTR_CONTROL_MASK = 0x0030;  // 0 disable, 1 enable, 2 handshake
inline constexpr std::uint32_t DCB_DTR_CONTROL_SHIFT = 4;
inline constexpr std::uint32_t DCB_DSR_SENSITIVITY = 0x0040;
inline constexpr std::uint32_t DCB_TX_CONTINUE_ON_XOFF = 0x0080;
inline constexpr std::uint32_t DCB_OUTX = 0x0100;
inline constexpr std::uint32_t DCB_INX = 0x0200;
inline constexpr std::uint32_t DCB_ERROR_CHAR = 0x0400;
inline constexpr std::uint32_t DCB_NULL = 0x0800;
inline constexpr std::uint32_t DCB_RTS_CONTROL_MASK = 0x3000;  // 0 disable, 1 enable, 2 handshake
inline constexpr std::uint32_t DCB_RTS_CONTROL_SHIFT = 12;
inline constexpr std::uint32_t DCB_ABORT_ON_ERROR = 0x4000;

inline constexpr std::uint32_t CONTROL_DISABLE = 0;
inline constexpr std::uint32_t CONTROL_ENABLE = 1;
inline constexpr std::uint32_t CONTROL_HANDSHAKE = 2;

inline constexpr std::uint8_t NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3,
                              SPACEPARITY = 4;
inline constexpr std::uint8_t ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;

// The device control block.
struct TDcb {
    std::uint32_t BaudRate = 9600;
    std::uint32_t Flags = DCB_BINARY | (CONTROL_ENABLE << DCB_DTR_CONTROL_SHIFT) |
                          (CONTROL_ENABLE << DCB_RTS_CONTROL_SHIFT);
    std::uint16_t XonLim = 2048;
    std::uint16_t XoffLim = 512;
    std::uint8_t ByteSize = 8;
    std::uint8_t Parity = NOPARITY;
    std::uint8_t StopBits = ONESTOPBIT;
    std::uint8_t XonChar = 0x11;
    std::uint8_t XoffChar = 0x13;
    std::uint8_t ErrorChar = 0;
    std::uint8_t EofChar = 0;
    std::uint8_t EvtChar = 0;

    std::uint32_t DtrControl() const {
        return (Flags & DCB_DTR_CONTROL_MASK) >> DCB_DTR_CONTROL_SHIFT;
    }
    std::uint32_t RtsControl() const {
        return (Flags & DCB_RTS_CONTROL_MASK) >> DCB_RTS_CONTROL_SHIFT;
    }
    bool operator==(const TDcb&) const = default;
};

struct TCommTimeouts {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
};

struct TComStat {
    std::uint32_t cbInQue = 0;   // bytes in the driver's receive queue
    std::uint32_t cbOutQue = 0;  // bytes not yet sent
};

// The record of one overlapped operation. hEvent is the caller's manual-reset event; the
// other fields belong to the device while the operation is pending.
struct TOverlapped {
    loop::TEvent* hEvent = nullptr;
    std::uint32_t Internal = 0;      // ERROR_IO_PENDING while pending, then the result code
    std::uint32_t InternalHigh = 0;  // bytes moved
};

class TCommDevice {
public:
    TCommDevice() = default;
    TCommDevice(const TCommDevice&) = delete;
    TCommDevice& operator=(const TCommDevice&) = delete;
    // Closes the device; pending operations end with ERROR_OPERATION_ABORTED.
    virtual ~TCommDevice() = default;

    virtual bool SetupComm(std::uint32_t InQueue, std::uint32_t OutQueue) = 0;
    virtual bool GetCommState(TDcb& Dcb) = 0;
    virtual bool SetCommState(const TDcb& Dcb) = 0;
    virtual bool SetCommTimeouts(const TCommTimeouts& Timeouts) = 0;
    virtual bool SetCommMask(std::uint32_t Mask) = 0;
    // true: completed at once with Events; false with ERROR_IO_PENDING: Events is written
    // when the wait completes.
    virtual bool WaitCommEvent(std::uint32_t& Events, TOverlapped& Overlapped) = 0;
    virtual bool ReadFile(void* Buffer, std::uint32_t Count, std::uint32_t& Read,
                          TOverlapped& Overlapped) = 0;
    virtual bool WriteFile(const void* Buffer, std::uint32_t Count, std::uint32_t& Written,
                           TOverlapped& Overlapped) = 0;
    // The result of the operation of Overlapped; with Wait it first waits for its end.
    virtual bool GetOverlappedResult(TOverlapped& Overlapped, std::uint32_t& Transferred,
                                     bool Wait) = 0;
    virtual bool PurgeComm(std::uint32_t Flags) = 0;
    // Errors gets the CE_ bits since the last call, which are cleared.
    virtual bool ClearCommError(std::uint32_t& Errors, TComStat* Stat) = 0;
    virtual bool EscapeCommFunction(std::uint32_t Function) = 0;
    virtual bool GetCommModemStatus(std::uint32_t& ModemStatus) = 0;
};

using TCommHandle = std::unique_ptr<TCommDevice>;

}  // namespace keydec::comm
