#include "serial/ThRead.h"

#include <algorithm>

namespace keydec {

TReadThread::TReadThread(TPortShared& Shared, comm::TCommDevice& Device, comm::TByteRing& Ring)
    : FShared(Shared), FDevice(Device), FRing(Ring) {
    FOverlapped.hEvent = &FEvent;
    Start();
}

TReadThread::~TReadThread() = default;

void TReadThread::Execute() {
    while (!Terminated()) {
        FShared.ReadRequest.WaitFor();
        for (;;) {
            std::uint32_t errors = 0;
            comm::TComStat stat;
            FDevice.ClearCommError(errors, &stat);
            // The room after the unread bytes, up to the buffer's end.
            const comm::TByteRing::TSpan room = FRing.FreeSpan();
            const std::uint32_t n = std::min(room.Length, stat.cbInQue);
            if (n == 0) break;

            std::uint32_t got = 0;
            bool ok = FDevice.ReadFile(room.Data, n, got, FOverlapped);
            bool pended = false;
            if (!ok && comm::GetLastError() == comm::ERROR_IO_PENDING) {
                pended = true;
                ok = FDevice.GetOverlappedResult(FOverlapped, got, true);
                if (ok) FEvent.ResetEvent();
            }
            if (!ok) {
                if (Terminated()) break;
                continue;
            }
            if (got != 0) {
                // A flush in between discarded the ring. A read that completed at once took
                // bytes from before it and is dropped; one that had to wait did so because
                // that flush emptied the driver, so its bytes came after it.
                FRing.Commit(room, got, pended ? 1 : 0);
                FShared.DataReady.SetEvent();
            }
            // Closing discards the ring; bytes moved now would only be thrown away, and
            // while the UI thread drains the ring a busy line could keep this loop going.
            if (Terminated()) break;
        }
    }
}

}  // namespace keydec
