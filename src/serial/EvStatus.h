// TStatusEventThread: the port worker that hands the line-event handlers to the UI thread.
// Created by TCommPort::OpenPort (given the StatusReady event and the dispatch to run), stopped and
// destroyed by TCommPort::ClosePort.
#pragma once

#include "serial/EvDispatch.h"

namespace keydec {

class TStatusEventThread final : public TDispatchThread {
public:
    TStatusEventThread(loop::TEvent& Ready, std::function<void()> Dispatch);
};

}  // namespace keydec
