#include <gtest/gtest.h>

#include "eventlog/LogContinuation.h"
#include "image/ImageBuilder.h"

namespace keydec {
namespace {

// Record n of a limiter's life: each is told apart by its date, time and load.
EventRecord Nth(unsigned n) {
    EventRecord e;
    e.date = {static_cast<std::uint8_t>(1 + n / 28 % 12), static_cast<std::uint8_t>(1 + n % 28)};
    e.time = {static_cast<std::uint8_t>(n % 24), static_cast<std::uint8_t>(n / 24 % 60), 7};
    e.rawLoad = static_cast<std::uint16_t>(1000 + n);
    return e;
}

// A log holding records `from` to `to` - 1 of that life.
ImageBuilder Span(unsigned from, unsigned to) {
    ImageBuilder b;
    for (unsigned n = from; n < to; ++n) b.AddEvent(Nth(n));
    return b;
}

TEST(LogContinuation, NewRecordsFollowTheLongestSharedRun) {
    struct Case {
        const char* name;
        KeyImage before, after;
        std::size_t first, count;
        bool plain, shared;
    };
    ImageBuilder changed = Span(0, 5455);
    changed.SetByte(70 + 5, 0x7F);  // one byte of record 0
    // Records 0 to 1199 written over by later ones, then the log goes on.
    ImageBuilder overwritten = Span(0, 3000);
    for (unsigned n = 0; n < 1200; ++n) overwritten.SetEvent(n, Nth(9000 + n));
    const Case cases[] = {
        {"plain continuation", Span(0, 300).Image(), Span(0, 306).Image(), 300, 6, true, true},
        {"same log", Span(0, 300).Image(), Span(0, 300).Image(), 300, 0, true, true},
        {"oldest dropped", Span(0, 5455).Image(), Span(100, 5555).Image(), 5355, 100, false, true},
        {"start overwritten", Span(0, 2500).Image(), overwritten.Image(), 2500, 500, false, true},
        {"one byte of record 0", Span(0, 5403).Image(), changed.Image(), 5403, 52, false, true},
        {"nothing shared", Span(0, 300).Image(), Span(400, 700).Image(), 0, 0, false, false},
        {"empty before", Span(0, 0).Image(), Span(0, 10).Image(), 0, 10, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogContinuation m = MatchContinuation(c.before, c.after);
        EXPECT_EQ(m.first, c.first);
        EXPECT_EQ(m.count, c.count);
        EXPECT_EQ(m.plain, c.plain);
        EXPECT_EQ(m.shared > 0, c.shared);
    }
}

// Logs of equal records (an idle crane's): the run that ends latest wins, so a record is
// never counted new twice.
TEST(LogContinuation, EqualRecordsCountOnce) {
    ImageBuilder before, after;
    for (int i = 0; i < 4; ++i) before.AddEvent(Nth(1));
    after.AddEvent(Nth(2));
    for (int i = 0; i < 4; ++i) after.AddEvent(Nth(1));
    after.AddEvent(Nth(3));
    const LogContinuation m = MatchContinuation(before.Image(), after.Image());
    EXPECT_EQ(m.shared, 4u);
    EXPECT_EQ(m.first, 5u);
    EXPECT_EQ(m.count, 1u);
}

}  // namespace
}  // namespace keydec
