#pragma once
// The year of a date the key gives as month and day alone (the reading date, an event's date).
//
// The key carries no year. A read-out's year comes from the best date known to be on or after
// it: the time the archive stored it, the date the user gives, or a file's modification date.
// The year taken is the latest that does not put the month-day after that date. A 29 February
// goes to the latest leap year that fits.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "image/KeyImage.h"
#include "summary/SummaryTable.h"

namespace keydec {

// 28 to 31; 0 for a month outside 1 to 12.
int DaysInMonth(int year, int month);

// A date of the calendar: month 1 to 12, day 1 to its month's last, year 1 to 9999.
bool IsCalendarDate(const Date& date);

// -1, 0 or 1 as `a` is before, on or after `b`.
int CompareDates(const Date& a, const Date& b);

// The latest date with this month and day that is on or before `notAfter`. Nothing when the
// month-day is no day of any year (13-45, 02-30), or none fits from year 1.
std::optional<Date> LatestOnOrBefore(int month, int day, const Date& notAfter);

// The key's reading date (header bytes 3 and 4, month and day) with its year by that rule.
// Nothing for a month-day that is no date.
std::optional<Date> ReadingDateOnOrBefore(const KeyImage& image, const Date& notAfter);

// "YYYY-MM-DD" with four, two and two digits, a date of the calendar; nothing otherwise.
std::optional<Date> ParseIsoDate(std::string_view text);

// "YYYY-MM-DD".
std::string IsoDateText(const Date& date);

// The local date of a moment (a file's modification time, a stored read time).
Date LocalDate(std::time_t moment);

}  // namespace keydec
