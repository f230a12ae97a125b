#include "reader/ReaderDialogue.h"

#include <algorithm>
#include <string>

namespace keydec {

namespace {
constexpr std::uint8_t kProbe = 0x00;
constexpr std::uint8_t kKeyPresent = 0x01;
constexpr std::uint8_t kNextBlock = 0x02;
}  // namespace

ReaderDialogue::ReaderDialogue(DialoguePort& port, ReaderHost& host) : port_(port), host_(host) {}

void ReaderDialogue::Timer_TOTimer() {
    if (!In_Time) return;
    if (TO_Ticks > 0)
        --TO_Ticks;
    else
        In_Time = false;
}

void ReaderDialogue::CommPort1Open() {
    Wait_Open = 0;
    host_.SetReadControlsEnabled(false);
}

void ReaderDialogue::CommPort1Close() {
    Wait_Open = 1;
    host_.SetReadControlsEnabled(true);
}

void ReaderDialogue::CommPort1DataReceived() {
    Wait_Reply = 0;
    if (port_.GetInBuffUsed() == kBlockSize) {
        Wait_Block = 0;
        blockSeen_ = host_.Now();
    }
}

// The 128 bytes seen by the last data event are a block only if no 129th has come since, in the
// input buffer or on its way there: the line is given the rest of its quiet time, unless the
// pick-up came late enough already.
bool ReaderDialogue::BlockStands() {
    const auto quiet =
        std::chrono::nanoseconds(std::int64_t{kQuietChars} * kBitsPerChar * 1'000'000'000 /
                                 std::max<std::int32_t>(port_.GetBaud(), 1));
    const auto due = blockSeen_ + quiet;
    if (host_.Now() < due) {
        host_.SleepUntil(due);
        host_.ProcessMessages();
    }
    return port_.GetInBuffUsed() == kBlockSize && port_.GetInQueCount() == 0;
}

// Nothing beyond the blocks taken so far has come in (see kLastBlockLinger).
bool ReaderDialogue::AllAccountedFor() {
    return port_.GetInBuffUsed() == 0 && port_.GetInQueCount() == 0;
}

template <class Start>
bool ReaderDialogue::Wait(std::int32_t& flag, Start start) {
    flag = 1;
    TO_Ticks = kWaitTicks;
    In_Time = true;
    start();
    host_.SetTimerEnabled(true);
    bool answered = false;
    // The test comes first: an answer that came inside `start` ends the wait at once. Between
    // passes we sleep until something arrives instead of spinning.
    while (In_Time) {
        if (flag == 0) {
            if (&flag != &Wait_Block || BlockStands()) {
                answered = true;
                break;
            }
            flag = 1;  // more than 128 bytes: never an answer, whatever comes now
        }
        host_.WaitMessage();
        host_.ProcessMessages();
    }
    host_.SetTimerEnabled(false);
    return answered;
}

void ReaderDialogue::Send(std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) port_.PutChar(static_cast<char>(b));
}

void ReaderDialogue::TakeBlock(KeyImage& image, unsigned block) {
    const std::size_t begin = std::size_t{block} * kBlockSize;
    for (std::size_t i = 0; i < kBlockSize; ++i)
        image[begin + i] = static_cast<std::uint8_t>(port_.GetChar());
}

// Failures before the progress bar: the box comes while the port is still open.
ReadOutcome ReaderDialogue::Fail(ReadOutcome outcome, std::string_view message) {
    host_.ShowError(message);
    port_.SetOpen(false);
    return outcome;
}

bool ReaderDialogue::OpenStep(int source) {
    return Wait(Wait_Open, [&] {
        port_.SetComNumber(source);
        port_.SetOpen(true);
    });
}

bool ReaderDialogue::ProbeStep() {
    port_.FlushInBuffer();
    return Wait(Wait_Reply, [&] { Send({kProbe}); });
}

// After the first byte of the answer: looks at the line every few milliseconds until it has
// been quiet for kProbeQuiet, or gives up on it at kProbeListen.
ProbeAnswer ReaderDialogue::ProbeAnswerHeard() {
    constexpr auto kLook = std::chrono::milliseconds(5);
    const auto start = host_.Now();
    auto changed = start;
    auto heard = port_.GetInBuffUsed() + port_.GetInQueCount();
    for (auto now = start; now - changed < kProbeQuiet; now = host_.Now()) {
        if (now - start >= kProbeListen) return ProbeAnswer::KeepsSending;
        host_.SleepUntil(now + kLook);
        host_.ProcessMessages();
        if (const auto n = port_.GetInBuffUsed() + port_.GetInQueCount(); n != heard) {
            heard = n;
            changed = host_.Now();
        }
    }
    const bool key = static_cast<std::uint8_t>(port_.GetChar()) == kKeyPresent;
    if (heard > 1) return key ? ProbeAnswer::KeyPresentAndMore : ProbeAnswer::Several;
    return key ? ProbeAnswer::KeyPresent : ProbeAnswer::Other;
}

ProbeAnswer ReaderDialogue::ProbePort(int source) {
    if (!OpenStep(source)) return ProbeAnswer::NotOpened;
    const ProbeAnswer answer = ProbeStep() ? ProbeAnswerHeard() : ProbeAnswer::Silent;
    port_.SetOpen(false);
    return answer;
}

ReadOutcome ReaderDialogue::DeviceRead(int source, KeyImage& image) {
    if (!OpenStep(source)) {
        // The first line as the window has always shown it, the plain cause below.
        std::string message(kMsgCannotOpenPort);
        if (const std::string cause = port_.OpenFailureCause(); !cause.empty())
            message += "\n" + cause;
        return Fail(ReadOutcome::CannotOpenPort, message);
    }

    if (!ProbeStep()) return Fail(ReadOutcome::NoLink, kMsgNoLink);
    if (static_cast<std::uint8_t>(port_.GetChar()) != kKeyPresent)
        return Fail(ReadOutcome::NoKey, kMsgNoKey);

    port_.FlushInBuffer();
    if (!Wait(Wait_Block, [&] { Send({0x01, 0x00, 0x00, 0x80, 0x00}); }))
        return Fail(ReadOutcome::NoBlockZero, kMsgLinkError);
    TakeBlock(image, 0);

    if (!HasSignature(image)) return Fail(ReadOutcome::NotIdentified, kMsgNotIdentified);
    const auto blocks = BlockCount(LengthWord(image));
    if (!blocks) return Fail(ReadOutcome::BadLength, kMsgBadLength);
    const unsigned n = *blocks;

    host_.SetGaugeRange(1, static_cast<int>(n));
    host_.SetGaugeValue(1);
    host_.ShowProgress();

    bool allIn = true;
    for (unsigned j = 1; j <= n && allIn; ++j) {
        // In place of a flush: the buffer is looked at instead. With nothing in it a flush would
        // have nothing to discard but a byte that came in since the look, and that byte must
        // meet the next answer instead (see kLastBlockLinger).
        if (!AllAccountedFor()) {
            allIn = false;
            break;
        }
        allIn = Wait(Wait_Block, [&] { Send({kNextBlock}); });
        if (allIn) TakeBlock(image, j);
        host_.SetGaugeValue(static_cast<int>(j) + 1);
    }
    if (allIn) {
        // Once per read: long enough for a late byte to show, short enough not to be felt.
        host_.SleepUntil(host_.Now() + kLastBlockLinger);
        host_.ProcessMessages();
        allIn = AllAccountedFor();
    }

    // Here the port is closed before the box.
    port_.SetOpen(false);
    if (!allIn) {
        host_.ShowError(kMsgLinkError);
        return ReadOutcome::LinkLost;
    }
    host_.ShowLoaded();
    return ReadOutcome::Done;
}

}  // namespace keydec
