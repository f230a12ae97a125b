/*
 * Completes a bare month and day with a year, and checks, compares, parses and prints calendar
 * dates. LatestOnOrBefore does the central work: it starts in the limit's year and steps back
 * until the month-day exists and is not too late. Input that is no date comes back as an empty
 * optional.
 */
#include "summary/ReadoutDate.h"

#include <cstdio>

#include "image/ImageLayout.h"

namespace keydec {

namespace {

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Two characters that are both digits, as a number; -1 otherwise.
int Digits(std::string_view text) {
    // Also used for the four-character year. The -1 lies below every range IsCalendarDate accepts,
    // so one bad part refuses the whole date.
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

bool IsCalendarDate(const Date& date) {
    // The month needs no test of its own: DaysInMonth gives 0 for a bad one, and no day is both >=
    // 1 and <= 0.
    return date.year >= 1 && date.year <= 9999 && date.day >= 1 &&
           date.day <= DaysInMonth(date.year, date.month);
}

int CompareDates(const Date& a, const Date& b) {
    // Packs the date into one ordered number: 2024-02-29 becomes 20240229.
    const long left = (static_cast<long>(a.year) * 100 + a.month) * 100 + a.day;
    const long right = (static_cast<long>(b.year) * 100 + b.month) * 100 + b.day;
    return left < right ? -1 : left > right ? 1 : 0;
}

std::optional<Date> LatestOnOrBefore(int month, int day, const Date& notAfter) {
    // A 29 February is a day of a leap year only; every other month-day is a day of every year.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(2000, month)) return std::nullopt;
    int year = notAfter.year;
    // With the limit 2024-05-01, 12-31 falls back to 2023. With 2023-03-10, 02-29 passes this
    // test, and the loop below goes on to 2020.
    if (CompareDates({year, month, day}, notAfter) > 0) --year;
    while (year >= 1 && day > DaysInMonth(year, month)) --year;
    if (year < 1) return std::nullopt;
    return Date{year, month, day};
}

std::optional<Date> ReadingDateOnOrBefore(const KeyImage& image, const Date& notAfter) {
    return LatestOnOrBefore(static_cast<int>(ReadField(image, header::kReadingDate1)),
                            static_cast<int>(ReadField(image, header::kReadingDate2)), notAfter);
}

std::optional<Date> ParseIsoDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const Date date{Digits(text.substr(0, 4)), Digits(text.substr(5, 2)),
                    Digits(text.substr(8, 2))};
    if (!IsCalendarDate(date)) return std::nullopt;
    return date;
}

std::string IsoDateText(const Date& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

Date LocalDate(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    // std::tm counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace keydec
