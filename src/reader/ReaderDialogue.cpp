#include "reader/ReaderDialogue.h"

#include <string>

namespace keydec {

namespace {
constexpr std::uint8_t kProbe = 0x00;
constexpr std::uint8_t kKeyPresent = 0x01;
constexpr std::uint8_t kNextBlock = 0x02;
}  // namespace

ReaderDialogue::ReaderDialogue(DialogueVars vars, DialoguePort& port, ReaderHost& host)
    : v_(vars), port_(port), host_(host) {}

void ReaderDialogue::Timer_TOTimer() {
    if (!v_.In_Time) return;
    if (v_.TO_Ticks > 0)
        --v_.TO_Ticks;
    else
        v_.In_Time = false;
}

void ReaderDialogue::CommPort1Open() {
    v_.Wait_Open = 0;
    host_.SetReadControlsEnabled(false);
}

void ReaderDialogue::CommPort1Close() {
    v_.Wait_Open = 1;
    host_.SetReadControlsEnabled(true);
}

void ReaderDialogue::CommPort1DataReceived() {
    v_.Wait_Reply = 0;
    if (port_.GetInBuffUsed() == kBlockSize) v_.Wait_Block = 0;
}

template <class Start>
bool ReaderDialogue::Wait(std::int32_t& flag, Start start) {
    flag = 1;
    v_.TO_Ticks = kWaitTicks;
    v_.In_Time = true;
    start();
    host_.SetTimerEnabled(true);
    // The test comes first: an answer that came inside `start` ends the wait at once. Between
    // passes we sleep until something arrives instead of spinning.
    while (v_.In_Time && flag != 0) {
        host_.WaitMessage();
        host_.ProcessMessages();
    }
    host_.SetTimerEnabled(false);
    return v_.In_Time;
}

void ReaderDialogue::Send(std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) port_.PutChar(static_cast<char>(b));
}

void ReaderDialogue::TakeBlock(unsigned block) {
    const std::size_t begin = std::size_t{block} * kBlockSize;
    for (std::size_t i = 0; i < kBlockSize; ++i)
        v_.Key_Image[begin + i] = static_cast<std::uint8_t>(port_.GetChar());
}

// Failures before the progress bar: the box comes while the port is still open.
ReadOutcome ReaderDialogue::Fail(ReadOutcome outcome, std::string_view message) {
    host_.ShowError(message);
    port_.SetOpen(false);
    return outcome;
}

bool ReaderDialogue::OpenStep(int source) {
    return Wait(v_.Wait_Open, [&] {
        port_.SetComNumber(source);
        port_.SetOpen(true);
    });
}

bool ReaderDialogue::ProbeStep() {
    port_.FlushInBuffer();
    return Wait(v_.Wait_Reply, [&] { Send({kProbe}); });
}

ProbeAnswer ReaderDialogue::ProbePort(int source) {
    if (!OpenStep(source)) return ProbeAnswer::NotOpened;
    ProbeAnswer answer = ProbeAnswer::Silent;
    if (ProbeStep())
        answer = static_cast<std::uint8_t>(port_.GetChar()) == kKeyPresent ? ProbeAnswer::KeyPresent
                                                                           : ProbeAnswer::Other;
    port_.SetOpen(false);
    return answer;
}

ReadOutcome ReaderDialogue::DeviceRead(int source) {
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
    if (!Wait(v_.Wait_Block, [&] { Send({0x01, 0x00, 0x00, 0x80, 0x00}); }))
        return Fail(ReadOutcome::NoBlockZero, kMsgLinkError);
    TakeBlock(0);

    if (!HasSignature(v_.Key_Image)) return Fail(ReadOutcome::NotIdentified, kMsgNotIdentified);
    const auto blocks = BlockCount(LengthWord(v_.Key_Image));
    if (!blocks) return Fail(ReadOutcome::BadLength, kMsgBadLength);
    const unsigned n = *blocks;

    host_.SetGaugeRange(1, static_cast<int>(n));
    host_.SetGaugeValue(1);
    host_.SetHeight(kHeightProgress);

    bool inTime = true;
    for (unsigned j = 1; j <= n && inTime; ++j) {
        port_.FlushInBuffer();
        inTime = Wait(v_.Wait_Block, [&] { Send({kNextBlock}); });
        if (inTime) TakeBlock(j);
        host_.SetGaugeValue(static_cast<int>(j) + 1);
    }

    // Here the port is closed before the box.
    port_.SetOpen(false);
    if (!inTime) {
        host_.ShowError(kMsgLinkError);
        return ReadOutcome::LinkLost;
    }
    host_.SetHeight(kHeightFull);
    return ReadOutcome::Done;
}

}  // namespace keydec
