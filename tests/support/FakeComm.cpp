/*
 * Simulates a serial line in memory. A test holds a TFakeLine as the far end, while the program
 * opening the port by name gets a TFakeDevice, and both work on one shared TState. Bytes from Send
 * wait in the backlog until the device's receive queue has room; bytes the program writes collect
 * in Sent once hold and flow control let them through. One mutex per line, also handed to the
 * TCommDriver base, guards that state, and a second one guards the registry of names. The
 * TFakeLine must exist before its port is opened.
 */
#include "tests/support/FakeComm.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/comm/CommDriver.h"
#include "platform/comm/CommOpen.h"

namespace keydec::comm {

class TFakeDevice;

// Owned jointly by the line and its open device, so either may be destroyed first.
struct TFakeLine::TState {
    std::shared_ptr<std::mutex> Mutex = std::make_shared<std::mutex>();
    std::condition_variable SentCond;
    std::string Name;
    // Not owned; null while the port is closed. OpenFakeLine sets it and the device's destructor
    // clears it, both under Mutex.
    TFakeDevice* Device = nullptr;
    std::deque<std::uint8_t> Backlog;
    std::string Sent;
    std::vector<std::string> Calls;
    int Opens = 0;
    bool Present = true;
    bool Hold = false;
    std::chrono::milliseconds WriteDelay{0};
    std::chrono::milliseconds ReadCompletionDelay{0};
    bool Cts = false, Dsr = false, Dcd = false, Ring = false;
    bool Dtr = false, Rts = false, Brk = false;
    TDcb Dcb;
};

class TFakeDevice final : public TCommDriver {
public:
    // The base is initialised before FState, so State is still intact when its mutex is read.
    explicit TFakeDevice(std::shared_ptr<TFakeLine::TState> State)
        : TCommDriver(State->Mutex), FState(std::move(State)) {}

    // Frees the port for the next open and drops what was not received. It takes the line's lock,
    // so a handle must not be released by a thread already holding it.
    ~TFakeDevice() override {
        std::lock_guard<std::mutex> lock(Lock());
        FState->Device = nullptr;
        FState->Backlog.clear();
    }

    // The far end's doings, with the line's lock held.
    void Pump() {
        auto& backlog = FState->Backlog;
        // Moves at most 256 bytes a round: a backlog of 300 goes as 256 and 44 if there is room.
        // Only the bytes Receive reports as taken are erased, so the rest stay in order.
        while (!HungUp() && !backlog.empty() && RxRoom() > 0) {
            std::uint8_t chunk[256];
            std::uint32_t n = 0;
            while (n < sizeof chunk && n < RxRoom() && n < backlog.size()) {
                chunk[n] = backlog[n];
                ++n;
            }
            n = Receive(chunk, n);
            backlog.erase(backlog.begin(), backlog.begin() + n);
        }
    }
    void Lines(std::uint32_t Events) {
        if (HungUp()) return;
        Raise(Events);
        // Output that LineTransmit kept back for want of CTS goes out now; a falling CTS only
        // raises the event.
        if ((Events & EV_CTS) && FState->Cts) LineTransmit();
    }
    void Errors(std::uint32_t Errors, std::uint32_t Events) {
        if (HungUp()) return;
        AddErrors(Errors);
        if (Events) Raise(Events);
    }
    void Unhold() { LineTransmit(); }

    bool WriteFile(const void* Buffer, std::uint32_t Count, std::uint32_t& Written,
                   TOverlapped& Overlapped) override {
        // The delay is copied under the lock but slept without it, so the test can go on using the
        // line meanwhile.
        std::chrono::milliseconds delay;
        {
            std::lock_guard<std::mutex> lock(Lock());
            delay = FState->WriteDelay;
        }
        std::this_thread::sleep_for(delay);
        return TCommDriver::WriteFile(Buffer, Count, Written, Overlapped);
    }
    bool ReadFile(void* Buffer, std::uint32_t Count, std::uint32_t& Read,
                  TOverlapped& Overlapped) override {
        // A read that the base does not finish at once is passed on as it is; the delay applies
        // only to reads completed here.
        if (!TCommDriver::ReadFile(Buffer, Count, Read, Overlapped)) return false;
        std::lock_guard<std::mutex> lock(Lock());
        if (FState->ReadCompletionDelay.count() == 0) return true;
        // The bytes are already in Buffer; only the report is held back, as a pending read. One
        // such read is remembered at a time, so it has to be collected through GetOverlappedResult
        // before the next is delayed.
        FLateRead = &Overlapped;
        FLateCount = Read;
        FLateDue = std::chrono::steady_clock::now() + FState->ReadCompletionDelay;
        Read = 0;
        SetLastError(ERROR_IO_PENDING);
        return false;
    }
    bool GetOverlappedResult(TOverlapped& Overlapped, std::uint32_t& Transferred,
                             bool Wait) override {
        std::chrono::steady_clock::time_point due;
        bool late = false;
        {
            std::lock_guard<std::mutex> lock(Lock());
            late = FLateRead == &Overlapped;
            due = FLateDue;
        }
        if (!late) return TCommDriver::GetOverlappedResult(Overlapped, Transferred, Wait);
        // Before the due time a caller that does not wait is told the read is incomplete.
        // Otherwise the sleep lasts until the due time, or ends at once if that has passed.
        if (!Wait && std::chrono::steady_clock::now() < due) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return false;
        }
        std::this_thread::sleep_until(due);
        std::lock_guard<std::mutex> lock(Lock());
        // Forgetting the read lets the same TOverlapped serve a later one, which then goes to the
        // base again.
        FLateRead = nullptr;
        Transferred = FLateCount;
        return true;
    }
    void Gone() { HangUp(); }
    std::size_t Queued() const { return RxQueued(); }

protected:
    std::uint32_t LineApply(const TDcb& Dcb) override {
        FState->Dcb = Dcb;
        return ERROR_SUCCESS;
    }
    std::uint32_t LineEscape(std::uint32_t Function) override {
        switch (Function) {
            case SETDTR:
                FState->Dtr = true;
                break;
            case CLRDTR:
                FState->Dtr = false;
                break;
            case SETRTS:
                FState->Rts = true;
                break;
            case CLRRTS:
                FState->Rts = false;
                break;
            case SETBREAK:
                FState->Brk = true;
                break;
            case CLRBREAK:
                FState->Brk = false;
                break;
            default:
                return ERROR_INVALID_PARAMETER;
        }
        return ERROR_SUCCESS;
    }
    std::uint32_t LineModemStatus(std::uint32_t& ModemStatus) override {
        ModemStatus = (FState->Cts ? MS_CTS_ON : 0) | (FState->Dsr ? MS_DSR_ON : 0) |
                      (FState->Ring ? MS_RING_ON : 0) | (FState->Dcd ? MS_RLSD_ON : 0);
        return ERROR_SUCCESS;
    }
    // Sends all that is left or nothing. What is held back stays pending in the base until Lines
    // sees CTS rise, Unhold runs or the base calls again.
    void LineTransmit() override {
        if (!TxPending() || HungUp() || FState->Hold) return;
        // CTS counts only if the port settings ask for CTS flow control.
        if ((State().Flags & DCB_OUTX_CTS_FLOW) && !FState->Cts) return;
        FState->Sent.append(reinterpret_cast<const char*>(TxData()), TxLeft());
        TxAdvance(TxLeft());
        FState->SentCond.notify_all();
    }
    // Lets bytes that found the receive queue full move up without waiting for another Send.
    void LineKick() override { Pump(); }
    void LinePurge(std::uint32_t Flags) override {
        // Bytes still in the backlog count as received for a purge; otherwise they would turn up
        // after it.
        if (Flags & PURGE_RXCLEAR) FState->Backlog.clear();
    }
    void LineTrace(const std::string& Call) override { FState->Calls.push_back(Call); }

private:
    std::shared_ptr<TFakeLine::TState> FState;
    // A read that has its bytes and reports them late (DelayReadCompletions).
    TOverlapped* FLateRead = nullptr;
    // This and FLateDue mean something only while FLateRead is set.
    std::uint32_t FLateCount = 0;
    std::chrono::steady_clock::time_point FLateDue;
};

namespace {

// Not held together with a line's mutex, so the two need no locking order.
std::mutex registryMutex;
// Weak, so that an entry does not keep a destroyed line's state alive.
std::map<std::string, std::weak_ptr<TFakeLine::TState>> registry;

bool OpenFakeLine(const std::string& Name, TCommHandle& Handle, std::string* Reason);

}  // namespace

TFakeLine::TFakeLine(std::string Name) : FState(std::make_shared<TState>()) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        // The previous opener is known only after SetCommOpener returns, when the new one already
        // exists; the shared slot lets the lambda reach it. Names that are not fake lines go on to
        // it.
        auto next = std::make_shared<TCommOpener>();
        *next = SetCommOpener([next](const std::string& Name, TCommHandle& Handle,
                                     std::string* Reason) {
            return OpenFakeLine(Name, Handle, Reason) || (*next && (*next)(Name, Handle, Reason));
        });
    });
    FState->Name = Name;
    std::lock_guard<std::mutex> lock(registryMutex);
    registry[std::move(Name)] = FState;
}

TFakeLine::~TFakeLine() {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = registry.find(FState->Name);
    // A later line of the same name takes over the entry, and the earlier one's destructor must
    // then leave it alone.
    if (it != registry.end() && it->second.lock() == FState) registry.erase(it);
}

void TFakeLine::Send(std::string_view Bytes) {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    if (!FState->Device) return;  // nobody listens on a closed port
    FState->Backlog.insert(FState->Backlog.end(), Bytes.begin(), Bytes.end());
    FState->Device->Pump();
}

// Empties the record, so the count in a following WaitSent starts from zero.
std::string TFakeLine::TakeSent() {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    return std::exchange(FState->Sent, std::string());
}

bool TFakeLine::WaitSent(std::size_t Count, std::chrono::milliseconds Timeout) {
    std::unique_lock<std::mutex> lock(*FState->Mutex);
    // True at once if enough bytes are already there, false if the timeout passes first.
    return FState->SentCond.wait_for(lock, Timeout, [&] { return FState->Sent.size() >= Count; });
}

namespace {

void SetLine(TFakeLine::TState& State, bool TFakeLine::TState::*Line, bool On,
             std::uint32_t Event) {
    std::lock_guard<std::mutex> lock(*State.Mutex);
    // Setting a line to the level it has raises no event. The new level is stored before Lines
    // runs, because LineTransmit reads it.
    if (State.*Line == On) return;
    State.*Line = On;
    if (State.Device) State.Device->Lines(Event);
}

}  // namespace

void TFakeLine::SetCts(bool On) { SetLine(*FState, &TState::Cts, On, EV_CTS); }
void TFakeLine::SetDsr(bool On) { SetLine(*FState, &TState::Dsr, On, EV_DSR); }
void TFakeLine::SetDcd(bool On) { SetLine(*FState, &TState::Dcd, On, EV_RLSD); }
void TFakeLine::SetRing(bool On) { SetLine(*FState, &TState::Ring, On, EV_RING); }

// Error flags without an event; Break gives both, and Signal an event alone.
void TFakeLine::LineError(std::uint32_t Errors) {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    if (FState->Device) FState->Device->Errors(Errors, 0);
}

void TFakeLine::Break() {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    if (FState->Device) FState->Device->Errors(CE_BREAK, EV_BREAK);
}

void TFakeLine::Signal(std::uint32_t Events) {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    if (FState->Device) FState->Device->Errors(0, Events);
}

void TFakeLine::HoldTransmitter(bool Hold) {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    FState->Hold = Hold;
    if (!Hold && FState->Device) FState->Device->Unhold();
}

void TFakeLine::DelayWrites(std::chrono::milliseconds Delay) {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    FState->WriteDelay = Delay;
}

void TFakeLine::DelayReadCompletions(std::chrono::milliseconds Delay) {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    FState->ReadCompletionDelay = Delay;
}

void TFakeLine::HangUp() {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    // Device stays set, so IsOpen remains true until the program releases its handle.
    if (FState->Device) FState->Device->Gone();
}

void TFakeLine::SetPresent(bool Present) {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    // Affects later opens only; a port already open stays usable.
    FState->Present = Present;
}

bool TFakeLine::IsOpen() const {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    return FState->Device != nullptr;
}

int TFakeLine::Opens() const {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    return FState->Opens;
}

bool TFakeLine::Dtr() const {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    return FState->Dtr;
}

bool TFakeLine::Rts() const {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    return FState->Rts;
}

bool TFakeLine::InBreak() const {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    return FState->Brk;
}

TDcb TFakeLine::State() const {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    return FState->Dcb;
}

std::size_t TFakeLine::Unread() const {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    // Counts bytes on both sides of the receive queue's edge, so Pump moving them does not change
    // the sum.
    return FState->Backlog.size() + (FState->Device ? FState->Device->Queued() : 0);
}

std::vector<std::string> TFakeLine::Calls() const {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    return FState->Calls;
}

void TFakeLine::ClearCalls() {
    std::lock_guard<std::mutex> lock(*FState->Mutex);
    FState->Calls.clear();
}

namespace {

// True means the name belongs to a fake line, even if opening failed and Handle is null; false
// sends the name on to the previous opener.
bool OpenFakeLine(const std::string& Name, TCommHandle& Handle, std::string* Reason) {
    std::shared_ptr<TFakeLine::TState> state;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        auto it = registry.find(Name);
        if (it != registry.end()) state = it->second.lock();
    }
    if (!state) return false;
    std::lock_guard<std::mutex> lock(*state->Mutex);
    auto fail = [&](std::uint32_t code, const char* why) {
        if (Reason) *Reason = Name + ": " + why;
        SetLastError(code);
        Handle = nullptr;
        return true;
    };
    if (!state->Present) return fail(ERROR_FILE_NOT_FOUND, "no such device");
    if (state->Device) return fail(ERROR_ACCESS_DENIED, "in use by another program");
    auto device = std::make_unique<TFakeDevice>(state);
    // From here on Send and the line changes reach the device, and a second open is refused.
    state->Device = device.get();
    ++state->Opens;
    Handle = std::move(device);
    return true;
}

}  // namespace

}  // namespace keydec::comm
