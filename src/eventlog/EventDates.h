#pragma once
// The years of the event records, and moments on the time line they give.
//
// A record's date is a month and a day. The newest record (the last one) belongs to the year
// of the read-out's date, or to the year before when its month-day lies after that date's. Walking
// the log backwards from there, a month-day later in the year than the one of the record after
// it means the year before. A record whose month-day is no day of any year takes the year of
// the record after it and is passed over by the walk. The walk trusts the order of the log:
// a clock set back reads as a year gone by, which the plausibility check names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/KeyImage.h"
#include "summary/SummaryTable.h"

namespace keydec {

// A month-day that some year has (29 February counts).
bool IsMonthDay(int month, int day);

// The year of each record the event log shows, in record order.
std::vector<int> EventYears(const KeyImage& image, const Date& readout);

// Seconds since 0001-01-01 00:00:00 of a calendar date and a time of day, for comparing
// and stepping moments; the caller checks that the date is one.
std::int64_t MomentSeconds(const Date& date, int hours, int minutes, int seconds);

// A moment as "YYYY-MM-DD HH:MM" from MomentSeconds.
std::string MomentText(std::int64_t moment);

// "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS" (a blank for the T too). A date
// alone is its first second, or with `endOfDay` its last one. Nothing for anything else.
std::optional<std::int64_t> ParseMoment(std::string_view text, bool endOfDay = false);

// The moment of a record in the year the walk gave it; nothing when its date or time is none.
struct EventFacts;
std::optional<std::int64_t> RecordMoment(const EventFacts& e, int year);

}  // namespace keydec
