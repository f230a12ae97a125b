/*
 * Checks that a month and day stored without a year get the latest year in which that date exists
 * and does not fall after a given day, and that ISO text is read strictly. Results are compared as
 * text, so a missing date shows up as "none".
 */
#include <gtest/gtest.h>

#include "image/ImageBuilder.h"
#include "summary/ReadoutDate.h"

namespace keydec {
namespace {

std::string Text(const std::optional<Date>& date) { return date ? IsoDateText(*date) : "none"; }

TEST(ReadoutDate, TheLatestYearThatIsNotAfterTheDateKnown) {
    struct Case {
        int month, day;
        Date notAfter;
        const char* expected;
    };
    const Case cases[] = {
        {5, 21, {2026, 12, 25}, "2026-05-21"},
        {5, 21, {2026, 5, 21}, "2026-05-21"},  // the same day
        {5, 21, {2026, 5, 20}, "2025-05-21"},  // a day later in the year: the year before
        {12, 30, {2027, 1, 5}, "2026-12-30"},  // across New Year
        {1, 1, {2027, 1, 1}, "2027-01-01"},
        {12, 31, {2027, 1, 1}, "2026-12-31"},
        {2, 29, {2025, 3, 1}, "2024-02-29"},  // the latest leap year
        {2, 29, {2024, 2, 28}, "2020-02-29"},
        {2, 29, {2100, 12, 31}, "2096-02-29"},  // 2100 is no leap year
        {2, 28, {2025, 3, 1}, "2025-02-28"},
        {13, 45, {2026, 12, 25}, "none"},
        {0, 10, {2026, 12, 25}, "none"},
        {4, 31, {2026, 12, 25}, "none"},
        {2, 30, {2026, 12, 25}, "none"},
        {1, 2, {1, 1, 1}, "none"},  // nothing fits from year 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(LatestOnOrBefore(c.month, c.day, c.notAfter)), c.expected)
            << c.month << "-" << c.day << " by " << IsoDateText(c.notAfter);
    }
}

// The image holds 14:07 as well, yet only month and day decide the year: by 5 January 2026 the
// 21st of May has not come, so 2025 is taken.
TEST(ReadoutDate, TheKeysReadingDateTakesItsYear) {
    const KeyImage image = ImageBuilder().SetReadingDate(5, 21, 14, 7).Image();
    EXPECT_EQ(Text(ReadingDateOnOrBefore(image, {2026, 12, 25})), "2026-05-21");
    EXPECT_EQ(Text(ReadingDateOnOrBefore(image, {2026, 1, 5})), "2025-05-21");
    const KeyImage odd = ImageBuilder().SetReadingDate(13, 45, 25, 70).Image();
    EXPECT_EQ(Text(ReadingDateOnOrBefore(odd, {2026, 12, 25})), "none");
}

// "+026-05-21" has the right length and separators but a sign where a digit belongs, and
// "2026-5-21" is a digit short. Well-formed text is refused too when its day does not exist, as 29
// February 2023, or its year is 0.
TEST(ReadoutDate, OnlyAWholeCalendarDateIsTaken) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"2026-05-21", "2026-05-21"}, {"2024-02-29", "2024-02-29"}, {"2023-02-29", "none"},
        {"2026-5-21", "none"},        {"2026-05-21x", "none"},      {"2026/05/21", "none"},
        {"2026-13-01", "none"},       {"0000-01-01", "none"},       {"", "none"},
        {"+026-05-21", "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(ParseIsoDate(c.text)), c.expected) << c.text;
}

}  // namespace
}  // namespace keydec
