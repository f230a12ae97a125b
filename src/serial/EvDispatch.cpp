#include "serial/EvDispatch.h"

namespace keydec {

TDispatchThread::TDispatchThread(loop::TEvent& Ready, std::function<void()> Dispatch)
    : FReady(Ready), FDispatch(std::move(Dispatch)) {}

void TDispatchThread::Execute() {
    while (!Terminated()) {
        FReady.WaitFor();
        if (Terminated()) break;
        // The stop can be requested while the hand-off waits for the UI thread; the UI
        // thread then calls no handler.
        Synchronize([this] {
            if (!Terminated()) FDispatch();
        });
    }
}

}  // namespace keydec
