// TStatusThread: the port worker that waits for the device's events, keeps the input line states
// and wakes the other workers. Created by TCommPort::OpenPort, stopped and destroyed by
// TCommPort::ClosePort.
#pragma once

#include "platform/comm/ByteRing.h"
#include "platform/comm/CommDevice.h"
#include "platform/loop/Thread.h"
#include "serial/CommPort.h"

namespace keydec {

class TStatusThread final : public loop::TThread {
public:
    // Transmit is the transmit ring: under hardware handshake, CTS coming back wakes the
    // write worker when bytes are queued.
    TStatusThread(TPortShared& Shared, comm::TCommDevice& Device, const comm::TByteRing& Transmit,
                  TEventStates Events);
    ~TStatusThread() override;

protected:
    void Execute() override;

private:
    TPortShared& FShared;
    comm::TCommDevice& FDevice;
    const comm::TByteRing& FTransmit;
    loop::TEvent FEvent{true};  // completion of FOverlapped
    comm::TOverlapped FOverlapped;
};

}  // namespace keydec
