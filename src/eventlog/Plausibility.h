#pragma once
// Is a key image believable? The remarks a careful reader of the summary and the event log
// would make before signing anything based on them. Each remark names the records or the
// summary fields it rests on; an image with no remark is plausible, not proven.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/KeyImage.h"
#include "summary/SummaryTable.h"

namespace keydec {

enum class RemarkKind {
    ReadingDate,       // the reading date or time in the header is none
    TimeBackwards,     // a record dated before the one before it (a New Year is not one)
    ImpossibleDate,    // a record's date or time is none (13-45, 25:70:02)
    AfterReading,      // the newest records are dated after the reading date
    EngineBelowLoad,   // engine hours below the total load time
    OverloadsAboveQ5,  // more overload records in the log than the Q5 counter counts
    LengthBeyondKey,   // the length word counts more records than the key holds
    CounterAtLimit,    // a cycle counter stands at 65535
};

struct Remark {
    RemarkKind kind;
    std::string text;                    // Russian, one sentence, as the user reads it
    std::vector<std::uint32_t> records;  // the records it rests on, in order; may be empty
};

// The remarks on `image`, in the order of RemarkKind; `readout` is the read-out's date with its
// year (it gives the records their years, and so whether a 29 February is one).
std::vector<Remark> CheckPlausibility(const KeyImage& image, const Date& readout);

// A stable name of the kind for the JSON output ("time-backwards").
std::string_view RemarkCode(RemarkKind kind);

// The heading of the section and of the window that list the remarks.
inline constexpr std::string_view kPlausibilityTitle = "Проверка достоверности данных";
inline constexpr std::string_view kNoRemarks = "Замечаний нет.";

// A step back in the month-day between two records is read as a New Year when going forward
// into the next year gets there in at most this many days; a longer way round is a clock set
// back. The same bound decides whether a record after the reading date's month-day is of the
// year before or dated in the future.
inline constexpr int kNewYearDays = 183;

}  // namespace keydec
