#include "serial/ThWrite.h"

namespace keydec {

TWriteThread::TWriteThread(TPortShared& Shared, comm::TCommDevice& Device, comm::TByteRing& Ring)
    : FShared(Shared), FDevice(Device), FRing(Ring) {
    FOverlapped.hEvent = &FEvent;
    Start();
}

TWriteThread::~TWriteThread() = default;

void TWriteThread::Execute() {
    // A stop request ends the worker only once the ring is empty (or a write was aborted
    // while stopping): a close that comes before the first pass still sends what is queued.
    for (;;) {
        FShared.WriteRequest.WaitFor();
        // The event is cleared before the stop request is looked at: a stop request that
        // comes after it sets the event again.
        if (FRing.ClearIfEmpty()) {
            if (Terminated()) return;
            continue;
        }
        if (FShared.Control == ccHard && !FShared.CTS) {
            // The status worker sets the event again when CTS comes back on.
            FShared.WriteRequest.ResetEvent();
            // Held back by flow control while stopping: nothing will send these bytes.
            if (Terminated()) return;
            if (!FShared.CTS) continue;
        }
        std::uint32_t errors = 0;
        FDevice.ClearCommError(errors, nullptr);

        while (FRing.Used() != 0) {
            // The queued bytes up to the buffer's end; they stay this write's until Consume.
            const comm::TByteRing::TSpan queued = FRing.DataSpan();
            std::uint32_t sent = 0;
            bool ok = FDevice.WriteFile(queued.Data, queued.Length, sent, FOverlapped);
            if (!ok && comm::GetLastError() == comm::ERROR_IO_PENDING) {
                // These bytes were flushed while the write started.
                if (FRing.Flushed(queued)) FDevice.PurgeComm(comm::PURGE_TXABORT);
                ok = FDevice.GetOverlappedResult(FOverlapped, sent, true);
                if (ok) FEvent.ResetEvent();
            }
            FRing.Consume(queued, ok ? sent : 0);
            if (!ok && Terminated()) return;  // aborted by the close
        }
    }
}

}  // namespace keydec
