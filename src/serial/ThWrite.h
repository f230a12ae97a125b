// TWriteThread: the port worker that moves bytes from the transmit ring to the device.
// Created by TCommPort::OpenPort, stopped and destroyed by TCommPort::ClosePort.
#pragma once

#include "platform/comm/CommDevice.h"
#include "platform/loop/Thread.h"
#include "serial/CommPort.h"

namespace keydec {

class TWriteThread final : public loop::TThread {
public:
    explicit TWriteThread(TCommPort* Port);
    ~TWriteThread() override;

protected:
    void Execute() override;

private:
    TCommPort* const FPort;
    comm::TCommDevice* const FHandle;
    loop::TEvent FEvent{true};  // completion of FOverlapped
    comm::TOverlapped FOverlapped;
};

}  // namespace keydec
