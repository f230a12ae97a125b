#include <gtest/gtest.h>

#include "image/ImageBuilder.h"
#include "summary/LifeUsed.h"

namespace keydec {
namespace {

PassportGroup Crane(const char* text) { return {LifeSubject::Crane, text}; }
PassportGroup Mechanism(const char* text) { return {LifeSubject::Mechanism, text}; }

// Installed in August 2021; `today` the first of a month unless given.
LifeInput Input(Date today = {2023, 8, 1}, std::uint16_t installed = 2108) {
    LifeInput in;
    in.installDate = installed;
    in.today = today;
    return in;
}

TEST(LifeUsed, GroupCapacitiesAreTheSmallestProductOfTheirCells) {
    // Worked by hand from the group tables: class limit times mode limit.
    const struct {
        PassportGroup group;
        double capacity;
        const char* pair;
    } cases[] = {
        {Crane("A1"), 63000 * 0.125, "C2/Q1"},  // before C1/Q2 and C0/Q3, both 8,000
        {Crane("1K"), 63000 * 0.063, "C2/Q0"},
        {Crane("A2"), 125000 * 0.125, "C3/Q1"},
        {Crane("A5"), 125000, "C6/Q1"},   // all four cells 125,000: the first one
        {Crane("7K"), 500000, "C8/Q1"},   // C9/Q0 has no limit
        {Crane("A8"), 1000000, "C8/Q2"},  // C9/Q1 has no limit
        {Crane("A4"), 62500, "C5/Q1"},
        {Crane("C2/Q4"), 63000, "C2/Q4"},  // Q4 counts with 1: more than its group A4
        {Crane("C4/Q2"), 62500, "C4/Q2"},
        {Crane("C0/Q0"), 16000 * 0.063, "C0/Q0"},  // a cell outside every A-group
        {Mechanism("M1"), 100, "T2/L1"},
        {Mechanism("M5"), 1562.5, "T6/L1"},
        {Mechanism("M8"), 12500, "T8/L2"},  // T9/L1 has no limit
        {Mechanism("T5/L2"), 6300 * 0.25, "T5/L2"},
        {Mechanism("T3/L4"), 1600, "T3/L4"},  // L4 counts with 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group.text);
        const auto life = GroupDesignLife(c.group);
        ASSERT_TRUE(life);
        EXPECT_DOUBLE_EQ(life->capacity, c.capacity);
        EXPECT_EQ(life->pair, c.pair);
    }
    EXPECT_FALSE(GroupDesignLife(Crane("C9/Q1")));
    EXPECT_FALSE(GroupDesignLife(Mechanism("T9/L1")));
}

TEST(LifeUsed, PassportGroupTexts) {
    const struct {
        LifeSubject subject;
        const char* text;
        const char* canonical;  // nullptr: refused
    } cases[] = {
        {LifeSubject::Crane, "A5", "A5"},           {LifeSubject::Crane, " a5 ", "A5"},
        {LifeSubject::Crane, "А5", "A5"},  // Cyrillic А
        {LifeSubject::Crane, "5K", "5K"},           {LifeSubject::Crane, "5к", "5K"},  // Cyrillic к
        {LifeSubject::Crane, "c4 / q2", "C4/Q2"},   {LifeSubject::Crane, "Q2/C4", "C4/Q2"},
        {LifeSubject::Crane, "С9/Q0", "C9/Q0"},  // Cyrillic С
        {LifeSubject::Crane, "A0", nullptr},        {LifeSubject::Crane, "A9", nullptr},
        {LifeSubject::Crane, "9K", nullptr},        {LifeSubject::Crane, "K5", nullptr},
        {LifeSubject::Crane, "C10/Q1", nullptr},    {LifeSubject::Crane, "C4/Q5", nullptr},
        {LifeSubject::Crane, "C4Q2", nullptr},      {LifeSubject::Crane, "C4/C2", nullptr},
        {LifeSubject::Crane, "M5", nullptr},        {LifeSubject::Crane, "", nullptr},
        {LifeSubject::Crane, "A5\xFF", nullptr},    {LifeSubject::Mechanism, "M1", "M1"},
        {LifeSubject::Mechanism, "м8", "M8"},       {LifeSubject::Mechanism, "т5/l2", "T5/L2"},
        {LifeSubject::Mechanism, "L4/T9", "T9/L4"}, {LifeSubject::Mechanism, "M0", nullptr},
        {LifeSubject::Mechanism, "M9", nullptr},    {LifeSubject::Mechanism, "T5/L0", nullptr},
        {LifeSubject::Mechanism, "T5/L5", nullptr}, {LifeSubject::Mechanism, "A5", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto group = ParsePassportGroup(c.subject, c.text);
        if (c.canonical == nullptr) {
            EXPECT_FALSE(group);
        } else {
            ASSERT_TRUE(group);
            EXPECT_EQ(*group, (PassportGroup{c.subject, c.canonical}));
        }
    }
}

TEST(LifeUsed, AtAndBelowAGroupBoundary) {
    // 7,875 full-load cycles are A1's whole capacity and about half of A2's.
    LifeInput in = Input();
    in.counters.cycles[3] = 7875;
    const LifeFigure a1 = ComputeLifeUsed(in, Crane("A1"));
    EXPECT_DOUBLE_EQ(a1.used, 7875);
    EXPECT_DOUBLE_EQ(a1.percent, 100);
    EXPECT_EQ(a1.outlook, LifeOutlook::Reached);

    const LifeFigure a2 = ComputeLifeUsed(in, Crane("A2"));
    EXPECT_DOUBLE_EQ(a2.percent, 50.4);
    ASSERT_TRUE(a2.percentPerYear);
    EXPECT_DOUBLE_EQ(*a2.percentPerYear, 25.2);  // two years since 2021-08
    // 100 % after 24 / 0.504 = 47.6 months: in the 48th month, July 2025.
    EXPECT_EQ(a2.outlook, LifeOutlook::Month);
    EXPECT_EQ(a2.fullAt, (YearMonth{2025, 7}));

    in.counters.cycles[3] = 7874;
    EXPECT_EQ(ComputeLifeUsed(in, Crane("A1")).outlook, LifeOutlook::Month);
}

TEST(LifeUsed, AClassPairAgainstItsGroup) {
    // 6,250 cycles at full load: a tenth of A4 (62,500), less of the pair C2/Q4 (63,000).
    LifeInput in = Input();
    in.counters.cycles[3] = 6250;
    EXPECT_DOUBLE_EQ(ComputeLifeUsed(in, Crane("A4")).percent, 10);
    EXPECT_DOUBLE_EQ(ComputeLifeUsed(in, Crane("C2/Q4")).percent, 6250.0 / 63000 * 100);

    // 50 hours at full load: half of M1, a year after installation, full a year later.
    LifeInput m = Input({2022, 8, 1});
    m.counters.minutes[3] = 50 * 60;
    const LifeFigure f = ComputeLifeUsed(m, Mechanism("M1"));
    EXPECT_DOUBLE_EQ(f.used, 50);
    EXPECT_DOUBLE_EQ(f.percent, 50);
    EXPECT_DOUBLE_EQ(*f.percentPerYear, 50);
    EXPECT_EQ(f.fullAt, (YearMonth{2023, 8}));
    EXPECT_NEAR(ComputeLifeUsed(m, Mechanism("T5/L2")).percent, 50 / 1575.0 * 100, 1e-9);

    const LifeFigure none = ComputeLifeUsed(m, Mechanism("T9/L2"));
    EXPECT_FALSE(none.computable);
    EXPECT_EQ(none.percent, 0);
}

TEST(LifeUsed, ASaturatedCounterMakesALowerBound) {
    LifeInput in = Input();
    in.counters.cycles[0] = 65535;
    EXPECT_TRUE(ComputeLifeUsed(in, Crane("A1")).lowerBound);
    EXPECT_FALSE(ComputeLifeUsed(in, Mechanism("M1")).lowerBound);
    EXPECT_NEAR(ComputeLifeUsed(in, Crane("A1")).percent, 65535 * 0.015625 / 7875 * 100, 1e-4);

    in.counters.cycles[0] = 65534;
    in.counters.minutes[4] = 65535u * 60;
    EXPECT_FALSE(ComputeLifeUsed(in, Crane("A1")).lowerBound);
    EXPECT_TRUE(ComputeLifeUsed(in, Mechanism("M1")).lowerBound);
}

TEST(LifeUsed, ZeroCountersShowNoWear) {
    for (const PassportGroup& g : {Crane("A5"), Mechanism("M5")}) {
        const LifeFigure f = ComputeLifeUsed(Input(), g);
        EXPECT_TRUE(f.computable);
        EXPECT_EQ(f.used, 0);
        EXPECT_EQ(f.percent, 0);
        EXPECT_FALSE(f.lowerBound);
        ASSERT_TRUE(f.percentPerYear);
        EXPECT_EQ(*f.percentPerYear, 0);
        EXPECT_EQ(f.outlook, LifeOutlook::NoWear);
    }
}

TEST(LifeUsed, InstallationDates) {
    const struct {
        std::uint16_t installed;
        Date today;
        bool valid;
        LifeOutlook outlook;
    } cases[] = {
        {0, {2023, 8, 1}, false, LifeOutlook::NoPace},      // 2000-00
        {2113, {2023, 8, 1}, false, LifeOutlook::NoPace},   // month 13
        {2309, {2023, 8, 31}, false, LifeOutlook::NoPace},  // after today
        {65535, {2023, 8, 1}, false, LifeOutlook::NoPace},  // 20655-35
        {2308, {2023, 8, 1}, true, LifeOutlook::NoPace},    // no time since
        {2308, {2023, 8, 16}, true, LifeOutlook::Month},
        {2108, {2023, 8, 1}, true, LifeOutlook::Month},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed);
        LifeInput in = Input(c.today, c.installed);
        in.horizonYears = 9000;  // the month itself, however far
        in.counters.cycles[2] = 100;
        const LifeFigure f = ComputeLifeUsed(in, Crane("A3"));
        EXPECT_EQ(f.installationValid, c.valid);
        EXPECT_EQ(f.outlook, c.outlook);
        EXPECT_EQ(f.percentPerYear.has_value(), c.outlook == LifeOutlook::Month);
    }
    // Half a month (15 of August's 31 days) at 1 % gives 24.8 % a year.
    LifeInput in = Input({2023, 8, 16}, 2308);
    in.counters.cycles[3] = 625;
    const LifeFigure f = ComputeLifeUsed(in, Crane("A4"));
    EXPECT_DOUBLE_EQ(f.percent, 1);
    EXPECT_DOUBLE_EQ(*f.percentPerYear, 1 / (15.0 / 31 / 12));
}

TEST(LifeUsed, AProjectionPastTheYear9999IsSaidSo) {
    LifeInput in = Input();
    in.horizonYears = 9000;
    in.counters.cycles[0] = 1;
    EXPECT_EQ(ComputeLifeUsed(in, Crane("A8")).outlook, LifeOutlook::Beyond);
}

TEST(LifeUsed, ReadsTheCountersAndTheDateFromTheImage) {
    ImageBuilder b;
    b.SetInstallDate(1305).SetCycles(4, 1000).SetLoadTime(5, 12, 30);
    const LifeInput in = ReadLifeInput(b.Image(), {2024, 1, 2});
    EXPECT_EQ(in.installDate, 1305);
    EXPECT_EQ(in.counters.cycles[3], 1000);
    EXPECT_EQ(in.counters.minutes[4], 12u * 60 + 30);
    EXPECT_EQ(in.today.day, 2);
    EXPECT_EQ(ComputeLifeUsed(in, Crane("A1")).installed, (YearMonth{2013, 5}));
}

}  // namespace
}  // namespace keydec

namespace keydec {
namespace {

// The pace ends at the read-out's date and the forecast only within the horizon: the design
// service life, or 50 years without one.
TEST(LifeUsed, PacedToTheReadoutWithinTheHorizon) {
    // The demo key: installed 2021-08, read 05-21 of 2026: 57.6 months, not the months to a
    // later day the file is looked at.
    LifeInput in;
    in.installDate = 2108;
    in.today = {2026, 5, 21};
    in.counters.cycles[3] = 6250;  // 10 % of A4's 62,500
    const LifeFigure f = ComputeLifeUsed(in, PassportGroup{LifeSubject::Crane, "A4"});
    EXPECT_DOUBLE_EQ(*f.percentPerYear, f.percent / ((57 + 20.0 / 31) / 12));

    const struct {
        const char* name;
        int horizonYears;
        std::optional<YearMonth> start;
        LifeOutlook outlook;
        YearMonth fullAt;
    } cases[] = {
        // 10 % in 57.6 months: 100 % after 576.5 months, in 2069-08.
        {"within 50 years", 50, {}, LifeOutlook::Month, {2069, 8}},
        {"beyond a service life of 20 years", 20, {}, LifeOutlook::BeyondHorizon, {}},
        {"from a commissioning long before",
         50,
         YearMonth{1990, 1},
         LifeOutlook::BeyondHorizon,
         {}},
        {"a long service life", 100, {}, LifeOutlook::Month, {2069, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LifeInput i = in;
        i.horizonYears = c.horizonYears;
        i.start = c.start;
        const LifeFigure g = ComputeLifeUsed(i, PassportGroup{LifeSubject::Crane, "A4"});
        EXPECT_EQ(g.outlook, c.outlook);
        if (c.outlook == LifeOutlook::Month) {
            EXPECT_EQ(g.fullAt, c.fullAt);
        }
        const YearMonth from = c.start.value_or(YearMonth{2021, 8});
        EXPECT_EQ(g.horizonEnd, (YearMonth{from.year + c.horizonYears, from.month}));
    }
}

}  // namespace
}  // namespace keydec
