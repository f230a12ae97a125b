#include <gtest/gtest.h>

#include <set>

#include "DemoKey.h"
#include "eventlog/Plausibility.h"
#include "image/ImageBuilder.h"

namespace keydec {
namespace {

constexpr Date kRead{2026, 5, 21};  // the demo key's reading date, 05-21

EventRecord At(std::uint8_t month, std::uint8_t day, std::uint8_t h, std::uint8_t m,
               std::uint8_t s) {
    EventRecord e;
    e.date = {month, day};
    e.time = {h, m, s};
    e.rawLoad = 20 * 400;  // 20 %
    return e;
}

std::set<RemarkKind> Kinds(const std::vector<Remark>& remarks) {
    std::set<RemarkKind> kinds;
    for (const Remark& r : remarks) kinds.insert(r.kind);
    return kinds;
}

TEST(Plausibility, TheDemoKeyIsBelievable) {
    EXPECT_TRUE(CheckPlausibility(MakeDemoKey(), kRead).empty());
    EXPECT_TRUE(CheckPlausibility(MakeLaterDemoKey(), {2026, 6, 18}).empty());
}

// Each implausible key shows its remark, naming the records it rests on, and no other.
TEST(Plausibility, EachRemarkFromOneKey) {
    using K = RemarkKind;
    struct Case {
        const char* name;
        KeyImage image;
        std::set<RemarkKind> kinds;
        std::vector<std::uint32_t> records;  // of the first remark
        const char* text;                    // a part of the first remark's text
    };
    const KeyImage demo = MakeDemoKey();
    const auto with = [&](auto change) {
        ImageBuilder b(demo);
        change(b);
        return b.Image();
    };
    // Record 0100 four weeks before record 0099: the clock was set back.
    const KeyImage setBack = with([](ImageBuilder& b) { b.SetEvent(100, At(3, 20, 10, 0, 0)); });
    const Case cases[] = {
        {"clock set back",
         setBack,
         {K::TimeBackwards},
         {100, 101},
         "блок 0100 (03-20 10:00:00) после блока 0099"},
        {"no such date or time",
         with([](ImageBuilder& b) { b.SetEvent(150, At(13, 45, 25, 70, 2)); }),
         {K::ImpossibleDate},
         {150},
         "блок 0150 (13-45 25:70:02)"},
        {"a bad time alone",
         with([](ImageBuilder& b) { b.SetByte(70 + 150 * 12 + 3, 60); }),
         {K::ImpossibleDate},
         {150},
         ":60:"},
        {"after the reading",
         with([](ImageBuilder& b) { b.AddEvent(At(6, 10, 8, 0, 0)); }),
         {K::AfterReading},
         {312},
         "блок 0312 (06-10 08:00:00)"},
        {"later the same day",
         with([](ImageBuilder& b) { b.AddEvent(At(5, 21, 15, 0, 0)); }),
         {K::AfterReading},
         {312},
         "позже даты считывания 05-21 14:07"},
        {"engine hours",
         with([](ImageBuilder& b) { b.SetEngineHours(10, 0); }),
         {K::EngineBelowLoad},
         {},
         "«Количество моточасов» 10 ч 00 мин меньше, чем «Общее время загрузки» 154 ч 05 мин"},
        {"Q5 at 0",
         with([](ImageBuilder& b) { b.SetCycles(5, 0); }),
         {K::OverloadsAboveQ5},
         {},
         "В журнале 17 перегрузок при исправном датчике, а «Циклов с загрузкой Q5» 0"},
        {"counter at its end",
         with([](ImageBuilder& b) { b.SetCycles(2, 65535); }),
         {K::CounterAtLimit},
         {},
         "«Циклов с загрузкой Q2» стоит на 65535"},
        {"reading date",
         with([](ImageBuilder& b) { b.SetReadingDate(2, 30, 14, 7); }),
         {K::ReadingDate},
         {},
         "02-30 14:07 не может быть"},
        // The records past the log are all zero: 00-00 is no date either.
        {"length word",
         with([](ImageBuilder& b) { b.SetLengthWord(6000); }),
         {K::ImpossibleDate, K::LengthBeyondKey},
         {},
         "и еще"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto remarks = CheckPlausibility(c.image, kRead);
        EXPECT_EQ(Kinds(remarks), c.kinds);
        ASSERT_FALSE(remarks.empty());
        if (!c.records.empty()) {
            EXPECT_EQ(remarks[0].records.front(), c.records.front());
        }
        EXPECT_NE(remarks[0].text.find(c.text), std::string::npos) << remarks[0].text;
    }
}

// The engine hours are one byte of hours: once the load time alone passes 255 h they have
// wrapped, and fewer of them than of load time is no remark.
TEST(Plausibility, EngineHoursThatWrappedAreNoRemark) {
    ImageBuilder b(MakeDemoKey());
    b.SetEngineHours(4, 10).SetLoadTime(1, 300, 0);
    EXPECT_TRUE(CheckPlausibility(b.Image(), kRead).empty());
    b.SetLoadTime(1, 100, 0);  // 100 h plus the other bands' load time: below 256 h
    EXPECT_EQ(Kinds(CheckPlausibility(b.Image(), kRead)), std::set{RemarkKind::EngineBelowLoad});
}

// A New Year, a winter's rest and a leap day are no remarks; a 29 February of a year that
// has none is one.
TEST(Plausibility, TheCalendarIsNoRemark) {
    const auto log = [](std::initializer_list<EventRecord> records) {
        ImageBuilder b(MakeDemoKey());
        b.SetLengthWord(0);
        for (const EventRecord& e : records) b.AddEvent(e);
        return b.Image();
    };
    EXPECT_TRUE(
        CheckPlausibility(log({At(12, 30, 9, 0, 0), At(1, 2, 8, 0, 0)}), {2027, 1, 5}).empty());
    EXPECT_TRUE(
        CheckPlausibility(log({At(11, 20, 9, 0, 0), At(3, 5, 8, 0, 0)}), {2027, 3, 6}).empty());
    EXPECT_TRUE(
        CheckPlausibility(log({At(2, 29, 9, 0, 0), At(3, 1, 8, 0, 0)}), {2024, 3, 6}).empty());
    EXPECT_EQ(Kinds(CheckPlausibility(log({At(2, 29, 9, 0, 0), At(3, 1, 8, 0, 0)}), {2025, 3, 6})),
              std::set{RemarkKind::ImpossibleDate});
    // The same day with an earlier time is time going backwards.
    EXPECT_EQ(Kinds(CheckPlausibility(log({At(4, 1, 9, 0, 0), At(4, 1, 8, 0, 0)}), {2026, 5, 1})),
              std::set{RemarkKind::TimeBackwards});
}

}  // namespace
}  // namespace keydec
