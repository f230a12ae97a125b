// The reader dialogue against a device that answers each request with bytes of the input's
// choosing: the right answer, the right answer in pieces, too few or too many bytes, nothing,
// late bytes of an earlier answer. The port and the window are stand-ins of our own that keep
// virtual time: each pass of the message loop is one tick of the wait timer.
//
// What must hold whatever the device does: the read ends, with the message, window state and
// closed port its outcome calls for; the requests follow the protocol; every block of the
// image is either as it was or the first 128 bytes that came in for it, and never a block
// that more bytes followed at once; a read that succeeds received exactly its blocks' bytes.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "reader/ReaderDialogue.h"

namespace {

using namespace keydec;
using fuzz::FuzzInput;
using namespace std::chrono_literals;

constexpr std::uint8_t kEarlier = 0xA5;  // what the image held before the read
const std::string kReadCommand("\x01\x00\x00\x80\x00", 5);

struct Device;

// A port over the simulated device. Events of the port reach the dialogue as the real one
// raises them: open and close inside SetOpen, data only through the message loop.
struct FakePort : DialoguePort {
    Device& device;
    ReaderDialogue* dialogue = nullptr;
    bool open = false;
    bool opens;  // false: the port does not exist
    std::deque<char> received;
    // Per answer awaited, from the flush before the probe and block 0, and from each next-block
    // request (none is flushed): every byte received since, whether an event found 128 bytes
    // waiting, and whether the piece after those 128 added more.
    std::vector<std::string> sinceFlush;
    std::vector<bool> exactBlock;
    std::vector<bool> grewRightAfter;

    void StartAnswer() {
        sinceFlush.emplace_back();
        exactBlock.push_back(false);
        grewRightAfter.push_back(false);
    }

    FakePort(Device& d, bool opensOk) : device(d), opens(opensOk) {}

    void SetComNumber(int number) override {
        KEYDEC_FUZZ_CHECK(number >= 1 && number <= 3);
        SetOpen(false);
    }
    void SetOpen(bool value) override;
    void FlushInBuffer() override {
        received.clear();
        StartAnswer();
    }
    void PutChar(char c) override;
    char GetChar() override {
        if (received.empty()) return 0;
        const char c = received.front();
        received.pop_front();
        return c;
    }
    unsigned long GetInBuffUsed() override { return received.size(); }
    // The next piece on the line, when it comes without a pause, is as good as there.
    unsigned long GetInQueCount() override;
    std::int32_t GetBaud() override { return 9600; }
};

// The device: takes requests, and puts the input's answers on the line, one piece per pass of
// the message loop.
struct Device {
    FuzzInput& in;
    std::string request;                          // bytes of the request being sent
    std::vector<std::string> requests;            // every complete request, in order
    std::deque<std::optional<std::string>> line;  // pieces on their way; nothing: a pause

    explicit Device(FuzzInput& input) : in(input) {}

    void Take(char c) {
        request.push_back(c);
        const bool probe = request == std::string(1, '\0') && requests.empty();
        const bool read = request == kReadCommand;
        const bool next = request == "\x02";
        if (!probe && !read && !next) {
            KEYDEC_FUZZ_CHECK(request.size() < kReadCommand.size() &&
                              kReadCommand.compare(0, request.size(), request) == 0);
            return;
        }
        requests.push_back(request);
        request.clear();
        Answer(probe ? 1 : kBlockSize, requests.size() - 1);
    }

    void Answer(std::size_t size, std::size_t index) {
        const std::uint8_t mode = in.Byte();
        for (int pause = mode >> 6; pause > 0; --pause) line.emplace_back();
        std::string answer;
        switch (mode & 3) {
            case 0:
            case 1: {
                if (size == 1 || index == 1) {
                    answer = in.Bytes(size);  // the probe's answer and block 0 as given
                    answer.resize(size, '\0');
                } else {
                    const std::uint8_t seed = in.Byte();
                    for (std::size_t i = 0; i < size; ++i) {
                        answer.push_back(static_cast<char>(seed + i * 31 + index));
                    }
                }
                break;
            }
            case 2: {
                const std::size_t length = in.Word() % 300;
                answer.assign(length, static_cast<char>(in.Byte()));
                break;
            }
            case 3:
                break;  // silence
        }
        // Mode 1: in up to 16 pieces; else all at once.
        const std::size_t pieces = (mode & 3) == 1 ? 1 + (mode >> 2) % 16 : 1;
        const std::size_t step = (answer.size() + pieces - 1) / std::max<std::size_t>(pieces, 1);
        for (std::size_t at = 0; at < answer.size(); at += step)
            line.push_back(answer.substr(at, step));
    }
};

void FakePort::SetOpen(bool value) {
    if (value == open || (value && !opens)) return;
    open = value;
    if (open) {
        dialogue->CommPort1Open();
    } else {
        dialogue->CommPort1Close();
    }
}

unsigned long FakePort::GetInQueCount() {
    if (!open || device.line.empty() || !device.line.front()) return 0;
    return device.line.front()->size();
}

void FakePort::PutChar(char c) {
    KEYDEC_FUZZ_CHECK(open);
    if (c == '\x02') {
        // Every byte of the answers before is taken.
        KEYDEC_FUZZ_CHECK(received.empty());
        StartAnswer();
    }
    device.Take(c);
}

// What the window shows of the read.
enum class Shown { Source, Progress, Loaded };

struct FakeHost : ReaderHost {
    Device& device;
    FakePort& port;
    ReaderDialogue* dialogue = nullptr;
    Shown shown = Shown::Source;
    std::optional<std::pair<int, int>> range;
    int gauge = 0;
    bool controlsEnabled = true;
    bool timer = false;
    std::vector<std::string> errors;
    long passes = 0;
    std::size_t wholeAtFlush = 0;  // the flush (counted from 1) whose bytes were just at 128

    FakeHost(Device& d, FakePort& p) : device(d), port(p) {}

    void ShowProgress() override {
        KEYDEC_FUZZ_CHECK(shown == Shown::Source);
        shown = Shown::Progress;
    }
    void ShowLoaded() override {
        KEYDEC_FUZZ_CHECK(shown == Shown::Progress);
        shown = Shown::Loaded;
    }
    void SetGaugeRange(int minimum, int maximum) override {
        KEYDEC_FUZZ_CHECK(!range && minimum == 1 && maximum >= 1 && maximum <= 511);
        range = {minimum, maximum};
    }
    void SetGaugeValue(int value) override {
        KEYDEC_FUZZ_CHECK(range && value == gauge + 1);  // climbs by one block at a time
        gauge = value;
    }
    void SetReadControlsEnabled(bool enabled) override { controlsEnabled = enabled; }
    void ShowError(std::string_view text) override { errors.emplace_back(text); }
    void SetTimerEnabled(bool enabled) override { timer = enabled; }
    void WaitMessage() override {
        KEYDEC_FUZZ_CHECK(timer);  // a wait without its timer would never end
    }
    // Each pass of the loop is one tick: a pause of a few milliseconds ends with the next one.
    Clock::time_point Now() override { return Clock::time_point(passes * kTimerInterval * 1ms); }
    void SleepUntil(Clock::time_point) override {}
    void ProcessMessages() override {
        // Every wait ends within 11 ticks; 514 waits at most.
        KEYDEC_FUZZ_CHECK(++passes <= 514 * 12);
        std::size_t whole = 0;
        if (!device.line.empty()) {
            const std::optional<std::string> piece = device.line.front();
            device.line.pop_front();
            if (piece && port.open) {
                port.received.insert(port.received.end(), piece->begin(), piece->end());
                if (!port.sinceFlush.empty()) {
                    port.sinceFlush.back() += *piece;
                    if (wholeAtFlush == port.sinceFlush.size()) port.grewRightAfter.back() = true;
                    if (port.received.size() == kBlockSize) {
                        port.exactBlock.back() = true;
                        whole = port.sinceFlush.size();
                    }
                }
                dialogue->CommPort1DataReceived();
            }
        }
        wholeAtFlush = whole;
        dialogue->Timer_TOTimer();
    }
};

std::string_view Message(ReadOutcome outcome) {
    switch (outcome) {
        case ReadOutcome::Done:
            return "";
        case ReadOutcome::CannotOpenPort:
            return kMsgCannotOpenPort;
        case ReadOutcome::NoLink:
            return kMsgNoLink;
        case ReadOutcome::NoKey:
            return kMsgNoKey;
        case ReadOutcome::NoBlockZero:
        case ReadOutcome::LinkLost:
            return kMsgLinkError;
        case ReadOutcome::NotIdentified:
            return kMsgNotIdentified;
        case ReadOutcome::BadLength:
            return kMsgBadLength;
    }
    return "?";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::uint8_t setup = in.Byte();
    Device device(in);
    FakePort port(device, (setup & 0x0F) != 0x0F);
    FakeHost host(device, port);
    KeyImage image;
    image.fill(kEarlier);
    ReaderDialogue dialogue(port, host);
    port.dialogue = host.dialogue = &dialogue;

    const int source = 1 + (setup >> 4) % 3;
    const ReadOutcome outcome = dialogue.DeviceRead(source, image);

    // The outcome, its message, the window and the port.
    const std::string_view message = Message(outcome);
    KEYDEC_FUZZ_CHECK(host.errors.size() == (message.empty() ? 0u : 1u));
    if (!message.empty()) KEYDEC_FUZZ_CHECK(host.errors[0] == message);
    const Shown wantShown = outcome == ReadOutcome::Done       ? Shown::Loaded
                            : outcome == ReadOutcome::LinkLost ? Shown::Progress
                                                               : Shown::Source;
    KEYDEC_FUZZ_CHECK(host.shown == wantShown);
    KEYDEC_FUZZ_CHECK(!port.open && host.controlsEnabled);
    KEYDEC_FUZZ_CHECK(device.request.empty());

    // The requests: probe, read command, then one next-block request per block fetched.
    const auto& req = device.requests;
    if (outcome == ReadOutcome::CannotOpenPort) KEYDEC_FUZZ_CHECK(req.empty());
    if (!req.empty()) KEYDEC_FUZZ_CHECK(req[0] == std::string(1, '\0'));
    if (req.size() > 1) KEYDEC_FUZZ_CHECK(req[1] == kReadCommand);
    const std::size_t nextRequests = req.size() > 2 ? req.size() - 2 : 0;
    KEYDEC_FUZZ_CHECK(nextRequests <= 511);
    const bool pastBlockZero = outcome == ReadOutcome::Done || outcome == ReadOutcome::LinkLost;
    if (pastBlockZero) {
        const auto blocks = BlockCount(LengthWord(image));
        KEYDEC_FUZZ_CHECK(blocks && host.range && host.range->second == static_cast<int>(*blocks));
        KEYDEC_FUZZ_CHECK(host.gauge == static_cast<int>(nextRequests) + 1);
        if (outcome == ReadOutcome::Done) KEYDEC_FUZZ_CHECK(nextRequests == *blocks);
    } else {
        KEYDEC_FUZZ_CHECK(nextRequests == 0 && !host.range);
    }

    // The image: block b holds the first 128 bytes received after the flush or the request
    // before it (late bytes of an earlier answer included: the line has no frames) once an
    // event found exactly 128 bytes waiting, or is untouched. The first answer is the
    // probe's; block b's is answer b + 1.
    for (std::size_t b = 0; b < kBlocks; ++b) {
        const auto begin = image.begin() + static_cast<std::ptrdiff_t>(b * kBlockSize);
        const bool untouched =
            std::all_of(begin, begin + kBlockSize, [](std::uint8_t x) { return x == kEarlier; });
        const auto& flushes = port.sinceFlush;
        const bool answered =
            b + 1 < flushes.size() && flushes[b + 1].size() >= kBlockSize &&
            std::equal(begin, begin + kBlockSize, flushes[b + 1].begin(),
                       [](std::uint8_t x, char y) { return x == static_cast<std::uint8_t>(y); });
        KEYDEC_FUZZ_CHECK(untouched || answered);
        // Only an event that finds exactly 128 bytes waiting ends a block's wait.
        if (!untouched) KEYDEC_FUZZ_CHECK(port.exactBlock[b + 1]);
        // A block that more bytes followed at once is a shifted one, never taken.
        if (!untouched) KEYDEC_FUZZ_CHECK(!port.grewRightAfter[b + 1]);
        if (outcome == ReadOutcome::Done && b <= nextRequests) KEYDEC_FUZZ_CHECK(answered);
        if (b > nextRequests) KEYDEC_FUZZ_CHECK(untouched);
        const bool blockZeroKept = outcome == ReadOutcome::NotIdentified ||
                                   outcome == ReadOutcome::BadLength || pastBlockZero;
        if (b == 0 && !blockZeroKept) KEYDEC_FUZZ_CHECK(untouched);
        // Nothing beyond the blocks came in.
        if (outcome == ReadOutcome::Done && b <= nextRequests)
            KEYDEC_FUZZ_CHECK(flushes[b + 1].size() == kBlockSize);
    }
    return 0;
}
