#include "serial/ThStatus.h"

#include <chrono>

namespace keydec {
namespace {

constexpr std::uint32_t kLineEvents =
    comm::EV_CTS | comm::EV_DSR | comm::EV_RLSD | comm::EV_ERR | comm::EV_RING;  // 0x01B8
constexpr auto kPendingSleep = std::chrono::milliseconds(50);

}  // namespace

TStatusThread::TStatusThread(TCommPort* Port, TEventStates Events)
    : FPort(Port), FHandle(Port->FHandle.get()) {
    FOverlapped.hEvent = &FEvent;
    std::uint32_t mask = 0;
    for (unsigned i = 0; i <= evRing; ++i)
        if (Events.Contains(static_cast<TEventState>(i))) mask |= 1u << i;
    FHandle->SetCommMask(mask);
    Start();
}

TStatusThread::~TStatusThread() = default;

void TStatusThread::Execute() {
    std::uint32_t modem = 0;
    if (FHandle->GetCommModemStatus(modem)) {
        FPort->ReadLineStates(modem);
        FPort->FLastEventMask.store(0);
    }
    while (!Terminated()) {
        std::uint32_t bits = 0;
        bool completed = FHandle->WaitCommEvent(bits, FOverlapped);
        if (!completed) {
            const std::uint32_t error = comm::GetLastError();
            // Events that come during the sleep are reported by this wait or at once by the
            // next one; the sleep is cut short only by the stop request.
            SleepUnlessTerminated(kPendingSleep);
            if (error == comm::ERROR_IO_PENDING) {
                std::uint32_t unused = 0;
                if (FHandle->GetOverlappedResult(FOverlapped, unused, true)) {
                    FEvent.ResetEvent();
                    completed = true;
                }
            }
        }
        if (!completed) continue;

        FPort->FLastEventMask.store(bits);
        if (bits & kLineEvents) {
            if (FHandle->GetCommModemStatus(modem)) FPort->ReadLineStates(modem);
            if (FPort->GetControl() == ccHard && FPort->GetCTS() && FPort->FOutCount.load() != 0)
                FPort->FWriteRequest.SetEvent();
        }
        if (bits & comm::EV_RXCHAR) FPort->FReadRequest.SetEvent();
        FPort->FStatusReady.SetEvent();
    }
}

}  // namespace keydec
