#include <gtest/gtest.h>

#include "eventlog/EventLog.h"
#include "image/ImageBuilder.h"
#include "protocol/EventStats.h"

namespace keydec {
namespace {

// An event-log table with one row per entry: load text, status texts.
ReportTable Table(std::initializer_list<std::array<const char*, 5>> rows) {
    ReportTable t = MakeEventLogTable();
    t.SetRowCount(rows.size() + 1);
    std::size_t r = 1;
    for (const auto& row : rows) {
        t.SetCell(0, r, std::to_string(1000 + r));
        t.SetCell(3, r, row[0]);
        t.SetCell(5, r, row[1]);
        t.SetCell(6, r, row[2]);
        t.SetCell(7, r, row[3]);
        t.SetCell(9, r, row[4]);
        ++r;
    }
    return t;
}

TEST(EventStats, CountsFlagsLoadsAndOverloads) {
    const ReportTable t = Table({
        {"099", "Норма ", "Нет ", "Нет ", "Работа"},   // 1
        {"100", "Норма ", "Было", "Нет ", "Защита"},   // 2: an overload at exactly 100 %
        {"---", "Ошибка", "Нет ", "Было", "Работа"},   // 3: a fault, load undefined
        {"1234", "Норма ", "Нет ", "Было", "Защита"},  // 4: the highest
        {"000", "Норма ", "Нет ", "Нет ", "Работа"},   // 5
        {"1234", "Ошибка", "Было", "Нет ", "Работа"},  // 6: as high, and a fault
        {"199", "Норма ", "Нет ", "Нет ", "Работа"},   // 7
    });
    const EventStats s = ComputeEventStats(t);
    EXPECT_EQ(s.records, 7u);
    EXPECT_EQ(s.overloads, 4u);
    EXPECT_EQ(s.sensorFaults, 2u);
    EXPECT_EQ(s.controlEvents, 2u);
    EXPECT_EQ(s.blockEvents, 2u);
    EXPECT_EQ(s.relayProtection, 2u);
    EXPECT_EQ(s.undefinedLoads, 1u);
    EXPECT_EQ(s.highestRow, 4u);  // the first of the two
    EXPECT_EQ(s.highestLoad, 1234u);
    std::array<std::size_t, kHistogramBins> bins{};
    bins[0] = 1;   // 0
    bins[9] = 1;   // 99
    bins[10] = 1;  // 100
    bins[19] = 1;  // 199
    bins[20] = 2;  // 200 and more
    EXPECT_EQ(s.histogram, bins);
    EXPECT_EQ(s.listed, (std::vector<std::size_t>{2, 3, 4, 6, 7}));
}

TEST(EventStats, FromADecodedLog) {
    // Load scale 10, capacity unit 10: raw 10,000 is 100 %.
    ImageBuilder b;
    b.SetSignature().SetVersion(8).SetCapacity(1000, 0).SetLoadScaleDivisor(100);
    b.SetTransferCoefficient(2).SetSpan(1000, 3000);
    for (std::uint16_t raw : {750, 9999, 10000, 12345}) {
        EventRecord e;
        e.rawLoad = raw;
        e.status = raw == 750 ? record::kSensorFault : 0;
        b.AddEvent(e);
    }
    ReportTable t = MakeEventLogTable();
    RebuildEventLog(b.Image(), t);
    const EventStats s = ComputeEventStats(t);
    EXPECT_EQ(s.overloads, 2u);
    EXPECT_EQ(s.sensorFaults, 1u);
    EXPECT_EQ(s.highestLoad, 123u);
    EXPECT_EQ(s.listed, (std::vector<std::size_t>{1, 3, 4}));

    // A zero divisor leaves every load undefined: none is an overload or the highest.
    b.SetLoadScaleDivisor(0);
    RebuildEventLog(b.Image(), t);
    const EventStats none = ComputeEventStats(t);
    EXPECT_EQ(none.undefinedLoads, 4u);
    EXPECT_EQ(none.overloads, 0u);
    EXPECT_FALSE(none.highestRow);
    EXPECT_EQ(none.listed, (std::vector<std::size_t>{1}));

    EXPECT_EQ(ComputeEventStats(MakeEventLogTable()).records, 0u);
}

}  // namespace
}  // namespace keydec
