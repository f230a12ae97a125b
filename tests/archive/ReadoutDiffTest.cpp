/*
 * Checks the comparison of two read-outs of a limiter: which log records are new and how many of
 * them are overloads, which counters went down, and the table of differences. Pairs of images are
 * made by altering one field or log record of a common base, so a changed result can be traced to
 * that alteration. The counters are also read on their own, since the difference table is built
 * from them.
 */
#include <gtest/gtest.h>

#include "archive/Fleet.h"
#include "archive/ReadoutDiff.h"
#include "tests/archive/ArchiveFixture.h"

namespace keydec::archive {
namespace {

using test::Event;
using test::LimiterKey;

TEST(ReadoutDiffTest, NewRecordsFollowWhatTheLogsShare) {
    const KeyImage before = LimiterKey(1, 100, 4).Image();
    // Two more records, one at 120 % and one at exactly 100 %.
    const KeyImage after = ImageBuilder(before)
                               .AddEvent(Event(12000))
                               .AddEvent(Event(10000))
                               .AddEvent(Event(9999))
                               .Image();
    // The earlier log has four records, so the new ones are those at 4, 5 and 6, counted from
    // zero. Event(10000) is exactly 100 % and counts as an overload; 9999 stays just below.
    Change c = Compare(before, after);
    EXPECT_EQ(c.events.first, 4u);
    EXPECT_EQ(c.events.count, 3u);
    EXPECT_FALSE(c.events.overwritten);
    EXPECT_EQ(c.overloads, 2u);

    c = Compare(before, before);
    EXPECT_EQ(c.events.count, 0u);
    EXPECT_FALSE(c.events.overwritten);

    // An old record was written over: the later log no longer starts with the earlier one,
    // and what follows the longest run the two share is new (eventlog/LogContinuation.h).
    const KeyImage rewritten = ImageBuilder(after).SetEvent(1, Event(13000)).Image();
    // The record at index 1 differs, so the longest shared run is at 2 and 3, and new records
    // start at 4 as before. The rewritten record is itself above 100 % but lies before that point,
    // so the overloads stay at 2.
    c = Compare(before, rewritten);
    EXPECT_TRUE(c.events.overwritten);
    EXPECT_FALSE(c.events.nothingShared);
    EXPECT_EQ(c.events.first, 4u);
    EXPECT_EQ(c.events.count, 3u);
    EXPECT_EQ(c.overloads, 2u);

    // Nothing shared: nothing counted as new, and said so.
    const KeyImage other = LimiterKey(1, 100, 0).AddEvent(Event(12000)).Image();
    // The later log does hold an overload, but without a shared run it cannot be called new, so it
    // is not counted.
    c = Compare(before, other);
    EXPECT_TRUE(c.events.nothingShared);
    EXPECT_EQ(c.events.count, 0u);
    EXPECT_EQ(c.overloads, 0u);

    // A zero divisor leaves the load undefined: no overload is counted.
    const KeyImage undefined = ImageBuilder(after).SetLoadScaleDivisor(0).Image();
    EXPECT_EQ(Compare(before, undefined).overloads, 0u);
}

TEST(ReadoutDiffTest, FlagsWhereTheHistoryIsNotPlain) {
    // All five bands start at 100 cycles, and the length word is 10. Each case but the first
    // alters a single field.
    const KeyImage base = LimiterKey(1, 100, 10).Image();
    struct Case {
        const char* name;
        KeyImage later;
        bool counterDown, lengthDown;
    };
    // A single counter one lower, 99 after 100, is enough for counterDown. The length word has a
    // flag of its own: 9 after 10 sets lengthDown and leaves counterDown alone.
    const Case cases[] = {
        {"counters up", LimiterKey(1, 150, 12).Image(), false, false},
        {"one band down", ImageBuilder(base).SetCycles(3, 99).Image(), true, false},
        {"load time down", ImageBuilder(base).SetLoadTime(5, 9, 0).Image(), true, false},
        // One byte of hours wraps past 255 h (250:30 to 4:10): no reset.
        {"engine hours wrapped", ImageBuilder(base).SetEngineHours(4, 10).Image(), false, false},
        {"length word down", ImageBuilder(base).SetLengthWord(9).Image(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Change change = Compare(base, c.later);
        EXPECT_EQ(change.counterDown, c.counterDown);
        EXPECT_EQ(change.lengthDown, c.lengthDown);
    }
    EXPECT_FALSE(CounterSaturated(ReadCounters(base)));
    // 65,535 is the most a 16-bit counter can hold, so one such band marks the counters as
    // saturated.
    EXPECT_TRUE(CounterSaturated(ReadCounters(ImageBuilder(base).SetCycles(2, 65535).Image())));
    // Each of the four flags gives one line of text, and none set gives no text.
    EXPECT_EQ(FlagTexts({true, true, true, true, {}}).size(), 4u);
    EXPECT_TRUE(FlagTexts({}).empty());
}

TEST(ReadoutDiffTest, CountersAreTheSummarys) {
    // The builder numbers the bands from 1 and the arrays from 0: band 2 set to 10:30 is
    // loadMinutes[1], 630 minutes. The four others keep 10:00, which makes 3,030 in total.
    const Counters c = ReadCounters(LimiterKey(1, 100, 3).SetLoadTime(2, 10, 30).Image());
    EXPECT_EQ(c.cycles[0], 100u);
    EXPECT_EQ(c.totalCycles, 500u);
    EXPECT_EQ(c.loadMinutes[1], 630u);
    EXPECT_EQ(c.totalLoadMinutes, 4 * 600u + 630u);
    EXPECT_EQ(c.engineMinutes, 600u);
    EXPECT_EQ(c.lengthWord, 3u);
    EXPECT_GT(c.characteristic, 0.0f);

    // Cell takes the column first, then the row; column 3 is the difference, later minus earlier.
    // Five bands up by 20 each give +100 in the row of N.
    const ReportTable diff = DiffTable(c, ReadCounters(LimiterKey(1, 120, 5).Image()), ",");
    EXPECT_EQ(diff.Cell(0, 1), "Циклов Q1");
    EXPECT_EQ(diff.Cell(3, 1), "+20");
    EXPECT_EQ(diff.Cell(0, 6), "N");
    EXPECT_EQ(diff.Cell(3, 6), "+100");
    EXPECT_EQ(diff.Cell(0, 9), "Время загрузки Q2");
    EXPECT_EQ(diff.Cell(3, 9), "+1:30");  // 10:30 to 12:00
    // With the arguments swapped the same differences turn negative. For times the sign stands
    // once before the hours: 90 minutes back is -1:30.
    const ReportTable back = DiffTable(ReadCounters(LimiterKey(1, 120, 5).Image()), c, ",");
    EXPECT_EQ(back.Cell(3, 9), "-1:30");
    EXPECT_EQ(back.Cell(3, 1), "-20");
}

}  // namespace
}  // namespace keydec::archive
