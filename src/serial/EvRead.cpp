#include "serial/EvRead.h"

namespace keydec {

TReadEventThread::TReadEventThread(TCommPort* Port) : FPort(Port) { Start(); }

TReadEventThread::~TReadEventThread() = default;

void TReadEventThread::Execute() {
    while (!Terminated()) {
        FPort->FDataReady.WaitFor();
        if (Terminated()) break;
        // The stop can be requested while the hand-off waits for the UI thread; the UI
        // thread then calls no handler.
        Synchronize([this] {
            if (!Terminated()) FPort->DataDispatch();
        });
    }
}

}  // namespace keydec
