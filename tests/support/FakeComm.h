// An in-memory serial line for tests, for what a pseudo-terminal cannot show: modem lines,
// line errors, breaks, a transmitter that holds its bytes, a line that hangs up.
//
// A TFakeLine is registered under a device name for its lifetime; CreateCommFile with that
// name opens its device end (one at a time). The first line installs the opener that does
// this (SetCommOpener); names of no line go on to the real devices. The test drives the far end
// through the line. Bytes sent from the far end go to the device's receive queue as far as it has
// room and wait in the line otherwise. The device transmits at once, unless the transmitter is
// held, or the control block asks for CTS flow control while CTS is off; its writes then stay
// pending until that changes.
//
// Threading: any thread; the line shares one lock with its open device.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/comm/CommDevice.h"

namespace keydec::comm {

class TFakeLine {
public:
    explicit TFakeLine(std::string Name);
    TFakeLine(const TFakeLine&) = delete;
    TFakeLine& operator=(const TFakeLine&) = delete;
    ~TFakeLine();

    // The far end.
    void Send(std::string_view Bytes);
    std::string TakeSent();
    // Waits until at least Count bytes have been sent and not taken; false on time-out.
    bool WaitSent(std::size_t Count, std::chrono::milliseconds Timeout);
    void SetCts(bool On);
    void SetDsr(bool On);
    void SetDcd(bool On);
    void SetRing(bool On);
    void LineError(std::uint32_t Errors);  // CE_ bits
    void Break();
    // The device reports the EV_ bits Events together, as when they happen at one moment.
    void Signal(std::uint32_t Events);
    void HoldTransmitter(bool Hold);
    // Each WriteFile of the device first sleeps this long, before it looks at anything.
    void DelayWrites(std::chrono::milliseconds Delay);
    // A ReadFile that finds its bytes takes them at once but reports ERROR_IO_PENDING, and its
    // completion comes this much later (as Wine's driver does with an overlapped read).
    void DelayReadCompletions(std::chrono::milliseconds Delay);
    void HangUp();
    // A line that is not present cannot be opened (ERROR_FILE_NOT_FOUND).
    void SetPresent(bool Present);

    // The device end as the line sees it.
    bool IsOpen() const;
    int Opens() const;
    bool Dtr() const;
    bool Rts() const;
    bool InBreak() const;
    TDcb State() const;
    // Bytes from the far end that the device has not read yet (its queue and the line's).
    std::size_t Unread() const;
    // The device calls since the last ClearCalls, e.g. "SetupComm 2048 4096",
    // "WriteFile 96", "EscapeCommFunction 5".
    std::vector<std::string> Calls() const;
    void ClearCalls();

    struct TState;

private:
    std::shared_ptr<TState> FState;
};

}  // namespace keydec::comm
