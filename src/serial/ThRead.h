// TReadThread: the port worker that moves bytes from the driver's receive queue into the receive
// ring. Created by TCommPort::OpenPort, stopped and destroyed by TCommPort::ClosePort.
#pragma once

#include "platform/comm/ByteRing.h"
#include "platform/comm/CommDevice.h"
#include "platform/loop/Thread.h"
#include "serial/CommPort.h"

namespace keydec {

class TReadThread final : public loop::TThread {
public:
    TReadThread(TPortShared& Shared, comm::TCommDevice& Device, comm::TByteRing& Ring);
    ~TReadThread() override;

protected:
    void Execute() override;

private:
    TPortShared& FShared;
    comm::TCommDevice& FDevice;
    comm::TByteRing& FRing;
    loop::TEvent FEvent{true};  // completion of FOverlapped
    comm::TOverlapped FOverlapped;
};

}  // namespace keydec
