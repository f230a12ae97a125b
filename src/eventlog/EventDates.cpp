/*
 * Turns the yearless dates of the log into moments that can be compared. EventYears gives the
 * records their years, and RecordMoment joins such a year with the record's month, day and time.
 * Moments are plain second counts, built and taken apart through a day number by two inverse
 * calendar functions. ParseMoment and MomentText convert between the same counts and text.
 */
#include "eventlog/EventDates.h"

#include <cstdio>

#include "eventlog/EventFacts.h"
#include "eventlog/EventLog.h"
#include "image/ImageLayout.h"
#include "summary/ReadoutDate.h"

namespace keydec {

namespace {

// Gives numbers that sort as the calendar does: 29 February is 229, 1 March is 301.
int MonthDay(int month, int day) { return month * 100 + day; }

// Days since 0001-01-01 (day 0) of a calendar date.
std::int64_t DaysFromCivil(int y, int m, int d) {
    // Counted from 1 March so that the leap day falls at the end of a year.
    y -= m <= 2;
    const std::int64_t era = y / 400;
    const std::int64_t yoe = y - era * 400;
    // Days since 1 March: for 1 May the month term is (153 * 2 + 2) / 5 = 61, the 31 days of March
    // and 30 of April.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 306;  // 0001-01-01 is day 0
}

// The inverse of DaysFromCivil. Day 0 becomes 306, which gives month index 10 and day 1, so
// January; the year then rises from 0 to 1, since January and February were counted with the year
// before.
Date CivilFromDays(std::int64_t z) {
    z += 306;
    // Rounds down for negative days too, where plain division would round towards zero.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365, so the last day of a leap year stays in its
    // year.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400) + (m <= 2), m, d};
}

// Exactly two digits, or -1, which the range checks in ParseMoment refuse.
int Number(std::string_view text) {
    if (text.size() != 2) return -1;
    if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return -1;
    return (text[0] - '0') * 10 + (text[1] - '0');
}

}  // namespace

// 2000 is a leap year, so 29 February passes.
bool IsMonthDay(int month, int day) { return day >= 1 && day <= DaysInMonth(2000, month); }

// For a read-out of 2026-05-21, a last record of 20 May stays in 2026; a record of 2 November
// before it gives 1102 > 520 and so belongs to 2025. Equal month-days keep the year.
std::vector<int> EventYears(const KeyImage& image, const Date& readout) {
    const std::size_t count = EventCount(image);
    std::vector<int> years(count, readout.year);
    int year = readout.year;
    int after = MonthDay(readout.month, readout.day);  // the newest record may be on that day
    for (std::size_t i = count; i-- > 0;) {
        const auto bytes = RecordBytes(image, i);
        const int month = static_cast<int>(ReadRecordField(*bytes, record::kDate1));
        const int day = static_cast<int>(ReadRecordField(*bytes, record::kDate2));
        if (IsMonthDay(month, day)) {
            const int md = MonthDay(month, day);
            if (md > after) --year;
            after = md;
        }
        years[i] = year;
    }
    return years;
}

std::int64_t MomentSeconds(const Date& date, int hours, int minutes, int seconds) {
    return DaysFromCivil(date.year, date.month, date.day) * 86400 + hours * 3600 + minutes * 60 +
           seconds;
}

// The day is rounded down so that the rest is never negative: moment -1 is day -1 with 86,399
// seconds left. Seconds are dropped from the text.
std::string MomentText(std::int64_t moment) {
    const std::int64_t days = moment >= 0 ? moment / 86400 : (moment - 86399) / 86400;
    const std::int64_t rest = moment - days * 86400;
    const Date d = CivilFromDays(days);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60));
    return text;
}

std::optional<std::int64_t> ParseMoment(std::string_view text, bool endOfDay) {
    const auto date = ParseIsoDate(text.substr(0, 10));
    if (!date) return std::nullopt;
    if (text.size() == 10) {
        return MomentSeconds(*date, 0, 0, 0) + (endOfDay ? 86399 : 0);
    }
    // Only the lengths with minutes or with seconds remain, so the fixed positions read below
    // exist.
    if (text.size() != 16 && text.size() != 19) return std::nullopt;
    if ((text[10] != 'T' && text[10] != ' ') || text[13] != ':') return std::nullopt;
    const int h = Number(text.substr(11, 2));
    const int m = Number(text.substr(14, 2));
    int s = 0;
    if (text.size() == 19) {
        if (text[16] != ':') return std::nullopt;
        s = Number(text.substr(17, 2));
    }
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return std::nullopt;
    // "T13:30" takes in the whole minute, as a person reading the log means it.
    if (text.size() == 16 && endOfDay) s = 59;
    return MomentSeconds(*date, h, m, s);
}

// The year matters for 29 February, which gives no moment in a common year.
std::optional<std::int64_t> RecordMoment(const EventFacts& e, int year) {
    const Date d{year, e.month, e.day};
    if (!IsCalendarDate(d) || e.hours > 23 || e.minutes > 59 || e.seconds > 59) return std::nullopt;
    return MomentSeconds(d, e.hours, e.minutes, e.seconds);
}

}  // namespace keydec
