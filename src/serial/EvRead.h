// TReadEventThread: the port worker that hands OnDataReceived to the UI thread.
// Created by TCommPort::OpenPort, stopped and destroyed by TCommPort::ClosePort.
#pragma once

#include "platform/comm/CommDevice.h"
#include "platform/loop/Thread.h"
#include "serial/CommPort.h"

namespace keydec {

class TReadEventThread final : public loop::TThread {
public:
    explicit TReadEventThread(TCommPort* Port);
    ~TReadEventThread() override;

protected:
    void Execute() override;

private:
    TCommPort* const FPort;
};

}  // namespace keydec
