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
    static constexpr auto kOutOfSight = std::chrono::microseconds(500);

    ScriptedLine(const KeyImage& device, SimFaults faults) : device_(device, faults) {}

    void Attach(ReaderDialogue& d) { dialogue_ = &d; }
    bool openFails = false;
    std::size_t piece = 50;  // bytes per data event
    std::int32_t baud = 9600;
    ReaderHost::Clock::duration clockStep{};          // time that passes at each look at the clock
    ReaderHost::Clock::duration takeStep{};           // time that passes at each byte taken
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
    // The port discards what it holds, in the ring and in the driver, and what is still in the
    // kernel's or the adapter's hands, out of sight (kOutOfSight); what the device has not sent
    // yet is still to come.
    void FlushInBuffer() override {
        ring_.clear();
        while (!pending_.empty() && pending_.front().due <= now_ + kOutOfSight)
            pending_.pop_front();
    }
    void PutChar(char c) override {
        if (!open) throw std::logic_error("sent on a closed port");
        if (processBeforeFirstSend < 0) processBeforeFirstSend = processed_;
        const auto b = static_cast<std::uint8_t>(c);
        if (b == 0x02) ++requests;
        const SimReply r = device_.Feed(b);
        // The device answers in turn: after what it is still sending.
        Clock::time_point due = std::max(now_, pending_.empty() ? now_ : pending_.back().due);
        const std::size_t step = r.together ? r.bytes.size() : piece;
        for (std::size_t i = 0; i < r.bytes.size();) {
            std::size_t end = std::min(r.bytes.size(), i + step);
            if (r.gapAfter > i && r.gapAfter < end) end = r.gapAfter;
            if (i == r.gapAfter && i > 0) due += r.gapPause;
            pending_.push_back({due, std::vector<std::uint8_t>(r.bytes.begin() + i,
                                                               r.bytes.begin() + end)});
            i = end;
        }
    }
    char GetChar() override {
        now_ += takeStep;
        if (ring_.empty()) return 0;
        const auto b = ring_.front();
        ring_.pop_front();
        return static_cast<char>(b);
    }
    unsigned long GetInBuffUsed() override { return ring_.size(); }
    // What has come in and not reached the ring yet.
    unsigned long GetInQueCount() override {
        std::size_t n = 0;
        for (const auto& p : pending_)
            if (p.due <= now_) n += p.bytes.size();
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
        if (e) {
            ticks_ = 0;
            nextTick_ = now_ + std::chrono::milliseconds(kTimerInterval);
        } else {
            ticksInLastWait = ticks_;
        }
    }
    void ProcessMessages() override {
        ++processed_;
        while (Arrived() || tickDue_) {
            if (tickDue_) {
                tickDue_ = false;
                dialogue_->Timer_TOTimer();
                continue;
            }
            auto bytes = std::move(pending_.front().bytes);
            pending_.pop_front();
            ring_.insert(ring_.end(), bytes.begin(), bytes.end());
            dialogue_->CommPort1DataReceived();
        }
    }
    // Time runs on to whatever comes first: the next piece of an answer or the next tick.
    void WaitMessage() override {
        if (Arrived()) return;
        if (!timer_ && pending_.empty()) throw std::logic_error("waiting for nothing");
        auto until = Clock::time_point::max();
        if (timer_) until = nextTick_;
        if (!pending_.empty()) until = std::min(until, pending_.front().due);
        now_ = std::max(now_, until);
        if (timer_ && nextTick_ <= now_) {
            ++ticks_;
            tickDue_ = true;
            nextTick_ += std::chrono::milliseconds(kTimerInterval);
        }
    }
    Clock::time_point Now() override { return now_ += clockStep; }
    void SleepUntil(Clock::time_point when) override {
        pauses.push_back(when - now_);
        now_ = std::max(now_, when);
    }

    std::vector<int> values;

private:
    struct Piece {
        Clock::time_point due;  // when it has come in
        std::vector<std::uint8_t> bytes;
    };
    bool Arrived() const { return !pending_.empty() && pending_.front().due <= now_; }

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
    std::deque<Piece> pending_;
    bool timer_ = false;
    Clock::time_point nextTick_{};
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
            std::size_t piece = 50, ReaderHost::Clock::duration takeStep = {}) {
    KeyImage image;
    image.fill(kBefore);
    ScriptedLine line(device, faults);
    line.openFails = openFails;
    line.piece = piece;
    line.takeStep = takeStep;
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
    // A stray byte, and the line stalls before the block's last byte for longer than the quiet
    // time: the stray byte and 127 bytes of the block look like a block.
    const auto strayAndGap = [](unsigned request, int us) {
        SimFaults f;
        f.strayByteAt = request;
        f.gap = SimFaults::Gap{request, kBlockSize, std::chrono::microseconds(us)};
        return f;
    };
    struct Case {
        const char* name;
        const KeyImage& device;
        SimFaults faults;
        bool openFails;
        ReadOutcome outcome;
        std::vector<std::string> log;
        unsigned newBlocks;  // blocks 0 .. newBlocks-1 from the device, the rest untouched
        // The next block holds what was taken for it: the stray byte and the block's first
        // 127 bytes.
        bool shiftedBlock = false;
        int ticks = -1;  // in the last wait; -1: the full time-out on a failure that waits
    };
    const std::vector<std::string> lost = {"open",     "disabled", "range 1..10",
                                           "progress", "close",    "enabled",
                                           "box Ошибка связи с УСИ !"};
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
        // The block is taken 4.17 ms (the quiet time) + 1.28 ms after the stray byte and 127
        // bytes are in. Here the late byte comes while it is being taken, and waits in the
        // driver when the next request is due.
        {"a stray byte and a gap in block 1", good, strayAndGap(1, 5000), false,
         ReadOutcome::LinkLost, lost, 1, true, 0},
        {"a stray byte and a gap in block 5", good, strayAndGap(5, 5000), false,
         ReadOutcome::LinkLost, lost, 5, true, 0},
        // Here it is still out of sight when the next request is due: a flush would lose it.
        // It comes with the next answer, which is then 129 bytes.
        {"a stray byte and a gap in block 5, just longer", good, strayAndGap(5, 5700), false,
         ReadOutcome::LinkLost, lost, 5, true},
        {"a stray byte and a long gap in block 5", good, strayAndGap(5, 200'000), false,
         ReadOutcome::LinkLost, lost, 5, true},
        // After the last block the line is given time for a late byte.
        {"a stray byte and a gap in the last block", good, strayAndGap(10, 30'000), false,
         ReadOutcome::LinkLost, lost, 10, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One byte per event: the stray byte's block is seen at exactly 128 on its way in.
        // Taking a block costs 1.28 ms.
        const Result r = Read(c.device, c.faults, c.openFails, 1, std::chrono::microseconds(10));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_THAT(r.log, ElementsAreArray(c.log));
        EXPECT_TRUE(SameBlocks(r.image, c.device, 0, c.newBlocks));
        unsigned untouchedFrom = c.newBlocks;
        if (c.shiftedBlock) {
            const auto taken = r.image.begin() + c.newBlocks * kBlockSize;
            EXPECT_EQ(taken[0], kStrayByte);
            EXPECT_TRUE(std::equal(taken + 1, taken + kBlockSize,
                                   c.device.begin() + c.newBlocks * kBlockSize));
            ++untouchedFrom;
        }
        EXPECT_TRUE(Untouched(r.image, untouchedFrom));
        // Each wait gets its own full time-out: the eleventh tick ends it.
        const bool timedOut =
            c.outcome != ReadOutcome::NoKey && c.outcome != ReadOutcome::BadLength;
        EXPECT_EQ(r.ticksInLastWait, c.ticks >= 0 ? c.ticks : timedOut ? 11 : 0);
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
// it whole, or only what is left of it when the pick-up came later; the read, once, the time
// a late byte needs to show after the last block.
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
        std::vector<ReaderHost::Clock::duration> pauses;
        if (c.pause.count()) pauses.assign(3, c.pause);
        pauses.push_back(kLastBlockLinger);  // once, after the last block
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
