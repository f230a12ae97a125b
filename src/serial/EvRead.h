// TReadEventThread: the port worker that hands OnDataReceived to the UI thread.
// Created by TCommPort::OpenPort (given the DataReady event and the dispatch to run), stopped and
// destroyed by TCommPort::ClosePort.
#pragma once

#include "serial/EvDispatch.h"

namespace keydec {

class TReadEventThread final : public TDispatchThread {
public:
    TReadEventThread(loop::TEvent& Ready, std::function<void()> Dispatch);
};

}  // namespace keydec
