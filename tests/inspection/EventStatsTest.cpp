#include <gtest/gtest.h>

#include "DemoKey.h"
#include "eventlog/EventLog.h"
#include "image/ImageBuilder.h"
#include "inspection/EventStats.h"

namespace keydec {
namespace {

// Load scale 10, capacity unit 10: raw 100 is 1 %.
ImageBuilder Scale() {
    ImageBuilder b;
    b.SetSignature().SetVersion(8).SetCapacity(1000, 0).SetLoadScaleDivisor(100);
    b.SetTransferCoefficient(2).SetSpan(1000, 3000);
    return b;
}

EventRecord Record(unsigned percent, std::uint8_t status) {
    EventRecord e;
    e.rawLoad = static_cast<std::uint16_t>(percent * 100);
    e.status = status;
    return e;
}

// One row per record: its load and status, and what the overload rule makes of it.
TEST(EventStats, OneOverloadRuleLeavesFaultedRecordsOut) {
    struct Case {
        unsigned percent;
        std::uint8_t status;
        bool overload, faulted, inLoadFigures;
    };
    const Case cases[] = {
        {99, 0x00, false, false, true},  {100, 0x00, true, false, true},  // exactly 100 %
        {163, 0x21, false, true, false},  // the sensor fault at 163 %: not an overload
        {120, 0x18, true, false, true},   // "Упр" and "Блкр" do not change it
        {50, 0x20, false, false, false},  // a fault below 100 %
        {118, 0x01, true, false, true},
    };
    ImageBuilder b = Scale();
    for (const Case& c : cases) b.AddEvent(Record(c.percent, c.status));
    const EventStats s = ComputeEventStats(b.Image());
    std::vector<std::uint32_t> overloads;
    std::size_t faulted = 0, inFigures = 0;
    for (std::uint32_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].overload) overloads.push_back(i);
        faulted += cases[i].faulted;
        inFigures += cases[i].inLoadFigures;
    }
    EXPECT_EQ(s.records, std::size(cases));
    EXPECT_EQ(s.overloadRecords, overloads);
    EXPECT_EQ(s.overloads, overloads.size());
    EXPECT_EQ(s.faultedOverloads, faulted);
    EXPECT_EQ(s.faultRecords, (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(s.blockRecords, (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(s.controlRecords, (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(s.relayProtection, 2u);  // 0x21 and 0x01
    std::size_t histogram = 0;
    for (std::size_t n : s.histogram) histogram += n;
    EXPECT_EQ(histogram, inFigures);
    EXPECT_EQ(s.highestLoad, 120u);  // not the faulted 163
    EXPECT_EQ(s.highest, 3u);
}

TEST(EventStats, UndefinedLoadsCountInNoLoadFigure) {
    ImageBuilder b = Scale();
    b.AddEvent(Record(150, 0)).AddEvent(Record(20, 0x20));
    b.SetLoadScaleDivisor(0);
    const EventStats s = ComputeEventStats(b.Image());
    EXPECT_EQ(s.undefinedLoads, 2u);
    EXPECT_EQ(s.overloads, 0u);
    EXPECT_FALSE(s.highest);
    EXPECT_EQ(s.sensorFaults, 1u);
    EXPECT_EQ(ComputeEventStats(Scale().Image()).records, 0u);
}

// The demo key: 17 overloads, as its Q5 counter, and its three sensor-fault records at 163 %
// apart; the highest load with a working sensor is 118 %.
TEST(EventStats, DemoKey) {
    const EventStats s = ComputeEventStats(MakeDemoKey());
    EXPECT_EQ(s.overloads, 17u);
    EXPECT_EQ(s.faultedOverloads, 3u);
    EXPECT_EQ(s.sensorFaults, 3u);
    EXPECT_EQ(s.highestLoad, 118u);
}

}  // namespace
}  // namespace keydec
