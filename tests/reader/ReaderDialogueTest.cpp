// The dialogue against a scripted line: the device's answers come from the simulator's own
// protocol logic and are delivered as data events in pieces, the way a port hands them over;
// time passes in 100 ms ticks while nothing else is pending, and in the dialogue's own pauses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/ImageBuilder.h"
#include "reader/ReaderDialogue.h"
#include "sim/SimDevice.h"

namespace keydec {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class ScriptedLine : public DialoguePort, public ReaderHost {
public:
    ScriptedLine(const KeyImage& device, SimFaults faults) : device_(device, faults) {}

    void Attach(ReaderDialogue& d) { dialogue_ = &d; }
    bool openFails = false;
    std::size_t piece = 50;  // bytes per data event
    std::int32_t baud = 9600;
    ReaderHost::Clock::duration clockStep{};          // time that passes at each look at the clock
    std::vector<ReaderHost::Clock::duration> pauses;  // the dialogue's own sleeps

    std::vector<std::string> log;
    int ticksInLastWait = 0;
    int processBeforeFirstSend = -1;
    int requests = 0;  // next-block requests sent
    int comNumber = 0;
    bool open = false;

    // DialoguePort
    void SetComNumber(int n) override {
        if (open) Close();
        comNumber = n;
    }
    void SetOpen(bool o) override {
        if (o == open) return;
        if (!o) return Close();
        if (openFails) {
            log.push_back("port box");
            return;
        }
        open = true;
        log.push_back("open");
        dialogue_->CommPort1Open();
    }
    void FlushInBuffer() override { ring_.clear(); }
    void PutChar(char c) override {
        if (!open) throw std::logic_error("sent on a closed port");
        if (processBeforeFirstSend < 0) processBeforeFirstSend = processed_;
        const auto b = static_cast<std::uint8_t>(c);
        if (b == 0x02) ++requests;
        const SimReply r = device_.Feed(b);
        const std::size_t step = r.together ? r.bytes.size() : piece;
        for (std::size_t i = 0; i < r.bytes.size(); i += step)
            pending_.push_back(std::vector<std::uint8_t>(
                r.bytes.begin() + i, r.bytes.begin() + std::min(r.bytes.size(), i + step)));
    }
    char GetChar() override {
        if (ring_.empty()) return 0;
        const auto b = ring_.front();
        ring_.pop_front();
        return static_cast<char>(b);
    }
    unsigned long GetInBuffUsed() override { return ring_.size(); }
    unsigned long GetInQueCount() override {
        std::size_t n = 0;
        for (const auto& piece : pending_) n += piece.size();
        return n;
    }
    std::int32_t GetBaud() override { return baud; }
    std::string OpenFailureCause() override { return cause; }
    std::string cause;  // what the port says about a failed open

    // ReaderHost
    void ShowProgress() override { log.push_back("progress"); }
    void ShowLoaded() override { log.push_back("loaded"); }
    void SetGaugeRange(int lo, int hi) override {
        log.push_back("range " + std::to_string(lo) + ".." + std::to_string(hi));
    }
    void SetGaugeValue(int v) override { values.push_back(v); }
    void SetReadControlsEnabled(bool e) override { log.push_back(e ? "enabled" : "disabled"); }
    void ShowError(std::string_view text) override { log.push_back("box " + std::string(text)); }
    void SetTimerEnabled(bool e) override {
        timer_ = e;
        if (e)
            ticks_ = 0;
        else
            ticksInLastWait = ticks_;
    }
    void ProcessMessages() override {
        ++processed_;
        while (!pending_.empty() || tickDue_) {
            if (tickDue_) {
                tickDue_ = false;
                dialogue_->Timer_TOTimer();
                continue;
            }
            auto bytes = std::move(pending_.front());
            pending_.pop_front();
            ring_.insert(ring_.end(), bytes.begin(), bytes.end());
            dialogue_->CommPort1DataReceived();
        }
    }
    void WaitMessage() override {
        if (!pending_.empty()) return;
        if (!timer_) throw std::logic_error("waiting for nothing");
        ++ticks_;
        tickDue_ = true;
        now_ += std::chrono::milliseconds(kTimerInterval);
    }
    Clock::time_point Now() override { return now_ += clockStep; }
    void SleepUntil(Clock::time_point when) override {
        pauses.push_back(when - now_);
        now_ = std::max(now_, when);
    }

    std::vector<int> values;

private:
    void Close() {
        open = false;
        ring_.clear();
        pending_.clear();
        log.push_back("close");
        dialogue_->CommPort1Close();
    }

    SimDevice device_;
    ReaderDialogue* dialogue_ = nullptr;
    std::deque<std::uint8_t> ring_;
    std::deque<std::vector<std::uint8_t>> pending_;
    bool timer_ = false;
    bool tickDue_ = false;
    int ticks_ = 0;
    int processed_ = 0;
    Clock::time_point now_{};
};

// A key whose every byte tells where it is, with the length word w.
KeyImage DeviceKey(std::uint16_t w) {
    KeyImage image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i / kBlockSize ^ i);
    return ImageBuilder(image).SetSignature().SetLengthWord(w).Image();
}

struct Result {
    ReadOutcome outcome;
    std::vector<std::string> log;
    std::vector<int> values;
    KeyImage image;
    int ticksInLastWait;
    int requests;
    int comNumber;
};

constexpr std::uint8_t kBefore = 0x5C;  // what the image held before the read

Result Read(const KeyImage& device, SimFaults faults = {}, bool openFails = false,
            std::size_t piece = 50) {
    KeyImage image;
    image.fill(kBefore);
    ScriptedLine line(device, faults);
    line.openFails = openFails;
    line.piece = piece;
    ReaderDialogue dialogue(line, line);
    line.Attach(dialogue);
    const ReadOutcome outcome = dialogue.DeviceRead(2, image);
    return {outcome,       line.log,      line.values, image, line.ticksInLastWait,
            line.requests, line.comNumber};
}

// Blocks [from, to) of `a` and `b` are equal.
bool SameBlocks(const KeyImage& a, const KeyImage& b, unsigned from, unsigned to) {
    return std::equal(a.begin() + from * kBlockSize, a.begin() + to * kBlockSize,
                      b.begin() + from * kBlockSize);
}
bool Untouched(const KeyImage& a, unsigned from, unsigned to = kBlocks) {
    return std::all_of(a.begin() + from * kBlockSize, a.begin() + to * kBlockSize,
                       [](auto b) { return b == kBefore; });
}

TEST(ReaderDialogue, ReadsAsManyBlocksAsTheLengthWordNeeds) {
    struct Case {
        std::uint16_t w;
        unsigned n;
        std::size_t piece;
    };
    for (const Case c : {Case{5, 1, 50}, Case{15, 1, 128}, Case{16, 2, 1}, Case{5454, 511, 50},
                         Case{5455, 511, 64}, Case{65535, 511, 50}}) {
        SCOPED_TRACE(c.w);
        const KeyImage device = DeviceKey(c.w);
        const Result r = Read(device, {}, false, c.piece);
        EXPECT_EQ(r.outcome, ReadOutcome::Done);
        EXPECT_EQ(r.comNumber, 2);
        EXPECT_EQ(r.requests, int(c.n));
        EXPECT_TRUE(SameBlocks(r.image, device, 0, c.n + 1));
        EXPECT_TRUE(Untouched(r.image, c.n + 1));
        const std::string range = "range 1.." + std::to_string(c.n);
        EXPECT_THAT(r.log, ElementsAre("open", "disabled", range, "progress", "close", "enabled",
                                       "loaded"));
        std::vector<int> values;
        for (int v = 1; v <= int(c.n) + 1; ++v) values.push_back(v);
        EXPECT_EQ(r.values, values);
    }
}

// Every failure: its message, whether the box comes before or after the close, and what the
// image holds afterwards.
TEST(ReaderDialogue, EachFailureEndsWithItsOwnMessage) {
    const KeyImage good = DeviceKey(105);  // 10 blocks after block 0
    const KeyImage shortKey = DeviceKey(4);
    SimFaults silent, noKey, noBlockZero, badSignature, stopAt3, long2, short0, stray0, stray4;
    silent.silent = true;
    noKey.probeAnswer = 0x00;
    noBlockZero.stopAt = 0;
    badSignature.badSignature = true;
    stopAt3.stopAt = 3;
    long2.longBlockAt = 2;
    short0.shortBlockAt = 0;
    stray0.strayByteAt = 0;
    stray4.strayByteAt = 4;
    struct Case {
        const char* name;
        const KeyImage& device;
        SimFaults faults;
        bool openFails;
        ReadOutcome outcome;
        std::vector<std::string> log;
        unsigned newBlocks;  // blocks 0 .. newBlocks-1 from the device, the rest untouched
    };
    const std::string no = "box Нет связи с УСИ !";
    const Case cases[] = {
        {"port cannot be opened",
         good,
         {},
         true,
         ReadOutcome::CannotOpenPort,
         {"port box", "box Не могу открыть выбранный порт !"},
         0},
        {"no answer to the probe",
         good,
         silent,
         false,
         ReadOutcome::NoLink,
         {"open", "disabled", no, "close", "enabled"},
         0},
        {"probe answered 0x00",
         good,
         noKey,
         false,
         ReadOutcome::NoKey,
         {"open", "disabled", "box Ключ не вставлен в УСИ !", "close", "enabled"},
         0},
        {"no block 0",
         good,
         noBlockZero,
         false,
         ReadOutcome::NoBlockZero,
         {"open", "disabled", "box Ошибка связи с УСИ !", "close", "enabled"},
         0},
        {"127 bytes of block 0",
         good,
         short0,
         false,
         ReadOutcome::NoBlockZero,
         {"open", "disabled", "box Ошибка связи с УСИ !", "close", "enabled"},
         0},
        {"length word 4",
         shortKey,
         {},
         false,
         ReadOutcome::BadLength,
         {"open", "disabled", "box Неправильная длина данных !", "close", "enabled"},
         1},
        {"no answer to request 3 of 10",
         good,
         stopAt3,
         false,
         ReadOutcome::LinkLost,
         {"open", "disabled", "range 1..10", "progress", "close", "enabled",
          "box Ошибка связи с УСИ !"},
         3},
        {"129 bytes for request 2",
         good,
         long2,
         false,
         ReadOutcome::LinkLost,
         {"open", "disabled", "range 1..10", "progress", "close", "enabled",
          "box Ошибка связи с УСИ !"},
         2},
        {"a stray byte before block 0",
         good,
         stray0,
         false,
         ReadOutcome::NoBlockZero,
         {"open", "disabled", "box Ошибка связи с УСИ !", "close", "enabled"},
         0},
        {"a stray byte before block 4",
         good,
         stray4,
         false,
         ReadOutcome::LinkLost,
         {"open", "disabled", "range 1..10", "progress", "close", "enabled",
          "box Ошибка связи с УСИ !"},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One byte per event: the stray byte's block is seen at exactly 128 on its way in.
        const Result r = Read(c.device, c.faults, c.openFails, 1);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_THAT(r.log, ElementsAreArray(c.log));
        EXPECT_TRUE(SameBlocks(r.image, c.device, 0, c.newBlocks));
        EXPECT_TRUE(Untouched(r.image, c.newBlocks));
        // Each wait gets its own full time-out: the eleventh tick ends it.
        const bool timedOut =
            c.outcome != ReadOutcome::NoKey && c.outcome != ReadOutcome::BadLength;
        EXPECT_EQ(r.ticksInLastWait, timedOut ? 11 : 0);
    }
}

TEST(ReaderDialogue, ABadSignatureLeavesTheReceivedBlock) {
    SimFaults f;
    f.badSignature = true;
    const KeyImage device = DeviceKey(100);
    const Result r = Read(device, f);
    EXPECT_EQ(r.outcome, ReadOutcome::NotIdentified);
    EXPECT_THAT(r.log, ElementsAre("open", "disabled", "box Ключ не идентифицирован !", "close",
                                   "enabled"));
    EXPECT_EQ(r.image[0], 0xAA);
    EXPECT_EQ(r.image[1], 0x54);
    EXPECT_TRUE(std::equal(r.image.begin() + 2, r.image.begin() + kBlockSize, device.begin() + 2));
    EXPECT_TRUE(Untouched(r.image, 1));
}

TEST(ReaderDialogue, ProgressStopsAtTheFailingRequest) {
    SimFaults f;
    f.stopAt = 3;
    const Result r = Read(DeviceKey(105), f);
    EXPECT_THAT(r.values, ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(r.requests, 3);
}

TEST(ReaderDialogue, ExtraBytesOfTheProbeAnswerAreFlushed) {
    SimFaults f;
    f.probeExtra = 5;
    const KeyImage device = DeviceKey(20);
    const Result r = Read(device, f, false, 1);
    EXPECT_EQ(r.outcome, ReadOutcome::Done);
    EXPECT_TRUE(SameBlocks(r.image, device, 0, 3));
}

TEST(ReaderDialogue, AnOpenThatSucceedsEndsItsWaitWithoutProcessingMessages) {
    KeyImage image{};
    ScriptedLine line(DeviceKey(20), {});
    ReaderDialogue dialogue(line, line);
    line.Attach(dialogue);
    EXPECT_EQ(dialogue.DeviceRead(3, image), ReadOutcome::Done);
    EXPECT_EQ(line.processBeforeFirstSend, 0);
    EXPECT_EQ(line.comNumber, 3);
    // The close event leaves the open flag set, ready for the next read.
    EXPECT_EQ(dialogue.Wait_Open, 1);
    EXPECT_FALSE(line.open);
}

// Each block waits out four characters' time at the port's speed after the event that found
// it whole, or only what is left of it when the pick-up came later.
TEST(ReaderDialogue, ABlockIsTakenOnceTheLineHasBeenQuiet) {
    using std::chrono::microseconds;
    using std::chrono::nanoseconds;
    struct Case {
        std::int32_t baud;
        microseconds clockStep;
        nanoseconds pause;  // per block; zero: none
    };
    for (const Case c : {Case{9600, microseconds(0), nanoseconds(4'166'666)},
                         Case{4800, microseconds(0), nanoseconds(8'333'333)},
                         Case{9600, microseconds(1000), nanoseconds(3'166'666)},
                         Case{9600, microseconds(5000), nanoseconds(0)}}) {
        SCOPED_TRACE(c.baud);
        SCOPED_TRACE(c.clockStep.count());
        KeyImage image{};
        const KeyImage device = DeviceKey(20);  // block 0 and 2 more
        ScriptedLine line(device, {});
        line.baud = c.baud;
        line.clockStep = c.clockStep;
        ReaderDialogue dialogue(line, line);
        line.Attach(dialogue);
        EXPECT_EQ(dialogue.DeviceRead(1, image), ReadOutcome::Done);
        EXPECT_TRUE(SameBlocks(image, device, 0, 3));
        const std::vector<ReaderHost::Clock::duration> pauses(c.pause.count() ? 3 : 0, c.pause);
        EXPECT_EQ(line.pauses, pauses);
    }
}

TEST(ReaderDialogue, TheWaitTimerRunsOutOnTheEleventhTick) {
    ScriptedLine line(DeviceKey(20), {});
    ReaderDialogue dialogue(line, line);
    dialogue.TO_Ticks = 10;
    dialogue.In_Time = true;
    for (int tick = 1; tick <= 10; ++tick) dialogue.Timer_TOTimer();
    EXPECT_TRUE(dialogue.In_Time);
    EXPECT_EQ(dialogue.TO_Ticks, 0u);
    dialogue.Timer_TOTimer();
    EXPECT_FALSE(dialogue.In_Time);
    dialogue.Timer_TOTimer();
    EXPECT_EQ(dialogue.TO_Ticks, 0u);
}

// The first steps alone, as the search for the device runs them: no box, the port closed
// again, the image untouched.
TEST(ReaderDialogue, ProbingAPortShowsNothingAndClosesIt) {
    SimFaults silent, noKey, more;
    silent.silent = true;
    noKey.probeAnswer = 0x00;
    more.probeExtra = 3;
    const std::vector<std::string> opened = {"open", "disabled", "close", "enabled"};
    struct Case {
        const char* name;
        SimFaults faults;
        bool openFails;
        ProbeAnswer answer;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"a key in the device", {}, false, ProbeAnswer::KeyPresent, opened},
        {"no key", noKey, false, ProbeAnswer::Other, opened},
        {"0x01 and three bytes more", more, false, ProbeAnswer::KeyPresentAndMore, opened},
        {"no answer", silent, false, ProbeAnswer::Silent, opened},
        {"the port will not open", {}, true, ProbeAnswer::NotOpened, {"port box"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyImage image{};
        image.fill(kBefore);
        ScriptedLine line(DeviceKey(20), c.faults);
        line.openFails = c.openFails;
        ReaderDialogue dialogue(line, line);
        line.Attach(dialogue);
        EXPECT_EQ(dialogue.ProbePort(3), c.answer);
        EXPECT_EQ(line.log, c.log);
        EXPECT_EQ(line.comNumber, 3);
        EXPECT_FALSE(line.open);
        EXPECT_TRUE(Untouched(image, 0));
    }
}

TEST(ReaderDialogue, APortThatWillNotOpenSaysWhyBelowTheMessage) {
    KeyImage image{};
    ScriptedLine line(DeviceKey(20), {});
    line.openFails = true;
    line.cause = "Нет прав на порт /dev/ttyUSB0 !\nsudo usermod -aG dialout ivan";
    ReaderDialogue dialogue(line, line);
    line.Attach(dialogue);
    EXPECT_EQ(dialogue.DeviceRead(1, image), ReadOutcome::CannotOpenPort);
    EXPECT_THAT(line.log, ElementsAre("port box",
                                      "box Не могу открыть выбранный порт !\nНет прав на порт "
                                      "/dev/ttyUSB0 !\nsudo usermod -aG dialout ivan"));
}

}  // namespace
}  // namespace keydec
