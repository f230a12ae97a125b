/*
 * Waits for device events, refreshes the shared line states and wakes the other workers: the
 * reader for received bytes, the writer when CTS permits, and the status hand-off after each
 * completed wait. The constructor sets the event mask before starting the thread. One overlapped
 * block serves every wait, so a pending wait must end before the next begins.
 */
#include "serial/ThStatus.h"

#include <chrono>

namespace keydec {
namespace {

constexpr std::uint32_t kLineEvents =
    comm::EV_CTS | comm::EV_DSR | comm::EV_RLSD | comm::EV_ERR | comm::EV_RING;  // 0x01B8
constexpr auto kPendingSleep = std::chrono::milliseconds(50);

}  // namespace

TStatusThread::TStatusThread(TPortShared& Shared, comm::TCommDevice& Device,
                             const comm::TByteRing& Transmit, TEventStates Events)
    : FShared(Shared), FDevice(Device), FTransmit(Transmit) {
    FOverlapped.hEvent = &FEvent;
    std::uint32_t mask = 0;
    // Member i becomes bit i: evRxChar with evCTS gives 0x0009.
    for (unsigned i = 0; i <= evRing; ++i)
        if (Events.Contains(static_cast<TEventState>(i))) mask |= 1u << i;
    FDevice.SetCommMask(mask);
    Start();
}

TStatusThread::~TStatusThread() = default;

void TStatusThread::Execute() {
    std::uint32_t modem = 0;
    if (FDevice.GetCommModemStatus(modem)) {
        FShared.ReadLineStates(modem);
        FShared.LastEventMask.store(0);
    }
    while (!Terminated()) {
        std::uint32_t bits = 0;
        bool completed = FDevice.WaitCommEvent(bits, FOverlapped);
        if (!completed) {
            const std::uint32_t error = comm::GetLastError();
            // Events that come during the sleep are reported by this wait or at once by the
            // next one; the sleep is cut short only by the stop request.
            SleepUnlessTerminated(kPendingSleep);
            if (error == comm::ERROR_IO_PENDING) {
                // A pending wait fills bits on completion; unused takes a byte count.
                std::uint32_t unused = 0;
                if (FDevice.GetOverlappedResult(FOverlapped, unused, true)) {
                    FEvent.ResetEvent();
                    completed = true;
                }
            }
        }
        // A failed wait keeps the old mask and retries, paced by the sleep above.
        if (!completed) continue;

        FShared.LastEventMask.store(bits);
        if (bits & kLineEvents) {
            if (FDevice.GetCommModemStatus(modem)) FShared.ReadLineStates(modem);
            if (FShared.Control == ccHard && FShared.CTS && FTransmit.Used() != 0)
                FShared.WriteRequest.SetEvent();
        }
        if (bits & comm::EV_RXCHAR) FShared.ReadRequest.SetEvent();
        // Set last, so the dispatch finds this event's mask and line states stored.
        FShared.StatusReady.SetEvent();
    }
}

}  // namespace keydec
