#include "serial/EvStatus.h"

namespace keydec {

TStatusEventThread::TStatusEventThread(TCommPort* Port) : FPort(Port) { Start(); }

TStatusEventThread::~TStatusEventThread() = default;

void TStatusEventThread::Execute() {
    while (!Terminated()) {
        FPort->FStatusReady.WaitFor();
        if (Terminated()) break;
        Synchronize([this] {
            if (!Terminated()) FPort->StatusDispatch();
        });
    }
}

}  // namespace keydec
