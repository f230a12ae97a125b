// TStatusThread: the port worker that waits for the device's events, keeps the input line states
// and wakes the other workers. Created by TCommPort::OpenPort, stopped and destroyed by
// TCommPort::ClosePort.
#pragma once

#include "platform/comm/CommDevice.h"
#include "platform/loop/Thread.h"
#include "serial/CommPort.h"

namespace keydec {

class TStatusThread final : public loop::TThread {
public:
    TStatusThread(TCommPort* Port, TEventStates Events);
    ~TStatusThread() override;

protected:
    void Execute() override;

private:
    TCommPort* const FPort;
    comm::TCommDevice* const FHandle;
    loop::TEvent FEvent{true};  // completion of FOverlapped
    comm::TOverlapped FOverlapped;
};

}  // namespace keydec
