#include "serial/ThWrite.h"

#include <mutex>

namespace keydec {

TWriteThread::TWriteThread(TCommPort* Port) : FPort(Port), FHandle(Port->FHandle.get()) {
    FOverlapped.hEvent = &FEvent;
    Start();
}

TWriteThread::~TWriteThread() = default;

void TWriteThread::Execute() {
    // A stop request ends the worker only once the ring is empty (or a write was aborted
    // while stopping): a close that comes before the first pass still sends what is queued.
    for (;;) {
        FPort->FWriteRequest.WaitFor();
        {
            std::lock_guard<loop::TCriticalSection> lock(FPort->FOutLock);
            if (FPort->FOutCount.load() == 0) {
                // Reset before the test: a stop request that comes after it sets the event.
                FPort->FWriteRequest.ResetEvent();
                if (Terminated()) return;
                continue;
            }
        }
        if (FPort->GetControl() == ccHard && !FPort->GetCTS()) {
            // The status worker sets the event again when CTS comes back on.
            FPort->FWriteRequest.ResetEvent();
            // Held back by flow control while stopping: nothing will send these bytes.
            if (Terminated()) return;
            if (!FPort->GetCTS()) continue;
        }
        std::uint32_t errors = 0;
        FHandle->ClearCommError(errors, nullptr);

        while (FPort->FOutCount.load() != 0) {
            std::uint32_t start, count, flushes;
            {
                std::lock_guard<loop::TCriticalSection> lock(FPort->FOutLock);
                start = FPort->FOutStart;
                count = FPort->FOutCount.load();
                flushes = FPort->FOutFlushes;
            }
            if (count == 0) break;
            const std::uint32_t size = FPort->FOutSize;
            const std::uint32_t n = std::uint64_t(start) + count < size ? count : size - start;

            std::uint32_t sent = 0;
            bool ok = FHandle->WriteFile(FPort->FOutBuffer.get() + start, n, sent, FOverlapped);
            if (!ok && comm::GetLastError() == comm::ERROR_IO_PENDING) {
                bool flushed;
                {
                    std::lock_guard<loop::TCriticalSection> lock(FPort->FOutLock);
                    flushed = FPort->FOutFlushes != flushes;
                }
                // These bytes were flushed while the write started.
                if (flushed) FHandle->PurgeComm(comm::PURGE_TXABORT);
                ok = FHandle->GetOverlappedResult(FOverlapped, sent, true);
                if (ok) FEvent.ResetEvent();
            }
            if (ok) {
                std::lock_guard<loop::TCriticalSection> lock(FPort->FOutLock);
                // After a flush the count no longer holds these bytes.
                if (FPort->FOutFlushes == flushes) {
                    FPort->FOutCount -= sent;
                    FPort->FOutStart += sent;
                    if (FPort->FOutStart >= size) FPort->FOutStart -= size;
                }
            } else if (Terminated()) {
                return;  // aborted by the close
            }
        }
    }
}

}  // namespace keydec
