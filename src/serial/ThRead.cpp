#include "serial/ThRead.h"

#include <algorithm>
#include <mutex>

namespace keydec {

TReadThread::TReadThread(TCommPort* Port) : FPort(Port), FHandle(Port->FHandle.get()) {
    FOverlapped.hEvent = &FEvent;
    Start();
}

TReadThread::~TReadThread() = default;

void TReadThread::Execute() {
    while (!Terminated()) {
        FPort->FReadRequest.WaitFor();
        for (;;) {
            std::uint32_t errors = 0;
            comm::TComStat stat;
            FHandle->ClearCommError(errors, &stat);
            const std::uint32_t waiting = stat.cbInQue;

            std::uint32_t start, count, flushes;
            {
                std::lock_guard<loop::TCriticalSection> lock(FPort->FInLock);
                start = FPort->FInStart;
                count = FPort->FInCount.load();
                flushes = FPort->FInFlushes;
            }
            // The free piece after the unread bytes, up to the buffer's end.
            const std::uint64_t size = FPort->FInSize;
            const std::uint64_t end = std::uint64_t(start) + count;
            const std::uint64_t index = end < size ? end : end - size;
            const std::uint64_t piece = end < size ? size - end : start - index;
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(piece, waiting));
            if (n == 0) break;

            std::uint32_t got = 0;
            bool ok = FHandle->ReadFile(FPort->FInBuffer.get() + index, n, got, FOverlapped);
            bool pended = false;
            if (!ok && comm::GetLastError() == comm::ERROR_IO_PENDING) {
                pended = true;
                ok = FHandle->GetOverlappedResult(FOverlapped, got, true);
                if (ok) FEvent.ResetEvent();
            }
            if (!ok) {
                if (Terminated()) break;
                continue;
            }
            if (got != 0) {
                {
                    std::lock_guard<loop::TCriticalSection> lock(FPort->FInLock);
                    // A flush in between discarded the ring. A read that completed at once
                    // took bytes from before it and is dropped; one that had to wait did so
                    // because that flush emptied the driver, so its bytes came after it and
                    // belong at the ring's end, which a flush does not move.
                    const std::uint32_t flushed = FPort->FInFlushes - flushes;
                    if (flushed == 0 || (pended && flushed == 1)) FPort->FInCount += got;
                }
                FPort->FDataReady.SetEvent();
            }
            // Closing discards the ring; bytes moved now would only be thrown away, and
            // while the UI thread drains the ring a busy line could keep this loop going.
            if (Terminated()) break;
        }
    }
}

}  // namespace keydec
