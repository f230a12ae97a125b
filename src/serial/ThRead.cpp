#include "serial/ThRead.h"

#include <algorithm>
#include <mutex>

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
            // The whole pass under ReadPass: a flush comes before the look at the count or
            // after the commit, never in between (TPortShared::ReadPass).
            std::unique_lock<std::mutex> pass(FShared.ReadPass);
            std::uint32_t errors = 0;
            comm::TComStat stat;
            FDevice.ClearCommError(errors, &stat);
            // The room after the unread bytes, up to the buffer's end.
            const comm::TByteRing::TSpan room = FRing.FreeSpan();
            const std::uint32_t n = std::min(room.Length, stat.cbInQue);
            if (n == 0) break;

            std::uint32_t got = 0;
            bool ok = FDevice.ReadFile(room.Data, n, got, FOverlapped);
            if (!ok && comm::GetLastError() == comm::ERROR_IO_PENDING) {
                ok = FDevice.GetOverlappedResult(FOverlapped, got, true);
                if (ok) FEvent.ResetEvent();
            }
            if (!ok) {
                if (Terminated()) break;
                continue;
            }
            if (got != 0 && FRing.Commit(room, got)) {
                FShared.StoredAtFlush = room.Flushes;
                FShared.DataReady.SetEvent();
            }
            // Closing discards the ring; bytes moved now would only be thrown away, and
            // while the UI thread drains the ring a busy line could keep this loop going.
            if (Terminated()) break;
        }
    }
}

}  // namespace keydec
