/*
 * Checks how full dates are made from a log that stores only month and day, and how moments are
 * parsed, counted in seconds and printed. The year cases build an image from a list of dates and
 * compare the years found, oldest record first, for a given readout date. The moment cases use
 * MomentSeconds as the yardstick for ParseMoment, and then check MomentSeconds itself by
 * differences across calendar borders.
 */
#include <gtest/gtest.h>

#include "eventlog/EventDates.h"
#include "image/ImageBuilder.h"
#include "summary/ReadoutDate.h"

namespace keydec {
namespace {

// Each pair is month, then day, oldest record first; the other fields keep their defaults.
KeyImage Log(std::initializer_list<std::array<std::uint8_t, 2>> dates) {
    ImageBuilder b;
    for (const auto& d : dates) {
        EventRecord e;
        e.date = d;
        b.AddEvent(e);
    }
    return b.Image();
}

// The year walk: back from the newest record, a month-day later than the next one's is the
// year before.
TEST(EventDates, YearsWalkBackFromTheReadout) {
    struct Case {
        const char* name;
        KeyImage log;
        Date readout;
        std::vector<int> years;
    };
    // In "two New Years", 2-01 is not after the readout's 2-10 and gets 2026; 3-03 is later than
    // 2-01, so 2025; 1-05 stays in 2025; 6-01 is later than 1-05, so 2024. Equal days do not turn
    // the year.
    const Case cases[] = {
        {"one year", Log({{4, 16}, {4, 16}, {5, 20}}), {2026, 5, 21}, {2026, 2026, 2026}},
        {"New Year", Log({{12, 30}, {12, 31}, {1, 2}}), {2027, 1, 5}, {2026, 2026, 2027}},
        {"read on 1 January", Log({{12, 31}, {12, 31}}), {2027, 1, 1}, {2026, 2026}},
        {"newest on the reading day", Log({{1, 1}}), {2027, 1, 1}, {2027}},
        {"leap day", Log({{2, 28}, {2, 29}, {3, 1}}), {2024, 3, 5}, {2024, 2024, 2024}},
        {"two New Years",
         Log({{6, 1}, {1, 5}, {3, 3}, {2, 1}}),
         {2026, 2, 10},
         {2024, 2025, 2025, 2026}},
        // 13-45 is no day: it takes the year of the record after it and does not turn the year.
        {"no day passed over",
         Log({{12, 1}, {13, 45}, {12, 2}}),
         {2026, 12, 5},
         {2026, 2026, 2026}},
        {"empty log", Log({}), {2026, 5, 21}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EventYears(c.log, c.readout), c.years);
    }
}

TEST(EventDates, MomentsParseAndStep) {
    const auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return MomentSeconds({y, mo, d}, h, mi, s);
    };
    struct Case {
        const char* text;
        bool endOfDay;
        std::optional<std::int64_t> moment;
    };
    // `endOfDay` fills only the parts the text leaves out: a bare date becomes 23:59:59, a time
    // without seconds gets :59, and given seconds stay.
    const Case cases[] = {
        {"2026-04-16T11:00", false, at(2026, 4, 16, 11, 0, 0)},
        {"2026-04-16T13:30", true, at(2026, 4, 16, 13, 30, 59)},  // the whole minute
        {"2026-04-16 13:30:15", true, at(2026, 4, 16, 13, 30, 15)},
        {"2026-04-16", false, at(2026, 4, 16, 0, 0, 0)},
        {"2026-04-16", true, at(2026, 4, 16, 23, 59, 59)},
        {"2026-02-29", false, std::nullopt},
        {"2026-04-16T24:00", false, std::nullopt},
        {"2026-04-16T1:00", false, std::nullopt},
        {"16.04.2026", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseMoment(c.text, c.endOfDay), c.moment) << c.text;
    // Across a month, a year and a leap day.
    EXPECT_EQ(at(2024, 3, 1, 0, 0, 0) - at(2024, 2, 28, 0, 0, 0), 2 * 86400);
    EXPECT_EQ(at(2027, 1, 1, 0, 0, 0) - at(2026, 12, 31, 23, 59, 0), 60);
    // 1969 years of 365 days plus 477 leap days make 719162. The ll suffix matters, as the product
    // does not fit in 32 bits.
    EXPECT_EQ(at(1970, 1, 1, 0, 0, 0) - at(1, 1, 1, 0, 0, 0), 719162ll * 86400);
    EXPECT_EQ(MomentText(at(2026, 4, 16, 12, 5, 0) + 30 * 60), "2026-04-16 12:35");
    // 2028 is a leap year, so twenty minutes after 23:50 on 28 February is the 29th.
    EXPECT_EQ(MomentText(at(2028, 2, 28, 23, 50, 0) + 20 * 60), "2028-02-29 00:10");
}

}  // namespace
}  // namespace keydec
