// TDispatchThread: what the two event workers (TReadEventThread, TStatusEventThread) share.
// Each time its event is set it runs its dispatch on the UI thread through the hand-off, and
// calls no dispatch once it has been asked to stop.
#pragma once

#include <functional>

#include "platform/loop/Sync.h"
#include "platform/loop/Thread.h"

namespace keydec {

class TDispatchThread : public loop::TThread {
protected:
    TDispatchThread(loop::TEvent& Ready, std::function<void()> Dispatch);
    void Execute() override;

private:
    loop::TEvent& FReady;
    const std::function<void()> FDispatch;
};

}  // namespace keydec
