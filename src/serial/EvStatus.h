// TStatusEventThread: the port worker that hands the line-event handlers to the UI thread.
// Created by TCommPort::OpenPort, stopped and destroyed by TCommPort::ClosePort.
#pragma once

#include "platform/comm/CommDevice.h"
#include "platform/loop/Thread.h"
#include "serial/CommPort.h"

namespace keydec {

class TStatusEventThread final : public loop::TThread {
public:
    explicit TStatusEventThread(TCommPort* Port);
    ~TStatusEventThread() override;

protected:
    void Execute() override;

private:
    TCommPort* const FPort;
};

}  // namespace keydec
