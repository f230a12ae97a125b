/*
 * Turns a key image and the read-out's date into a list of remarks written for the user. The
 * records are decoded once into facts, years and moments, three arrays that share the record's
 * index, and the checks on the log read from these. Header fields are read straight from the
 * image. A check that finds nothing adds nothing and does not stop the ones after it. In the texts
 * at most the first few records are named, while the remark's record list holds all that were
 * found.
 */
#include "eventlog/Plausibility.h"

#include <algorithm>
#include <optional>

#include "eventlog/EventDates.h"
#include "eventlog/EventFacts.h"
#include "eventlog/EventLog.h"
#include "image/ImageLayout.h"
#include "report/PadNumber.h"
#include "summary/ReadoutDate.h"

namespace keydec {

namespace {

// Records named in a remark's text; the rest are counted ("и еще 12").
constexpr std::size_t kNamedRecords = 5;

std::string Block(std::uint32_t index) { return "блок " + PadNumber(index, 4); }

// Prints the parts as stored, with no check, because the remark on impossible dates must be able
// to show a value such as 13-45. The year is left out, since records do not store one and it is
// worked out elsewhere.
std::string Stamp(const EventFacts& e) {
    return PadNumber(e.month, 2) + "-" + PadNumber(e.day, 2) + " " + PadNumber(e.hours, 2) + ":" +
           PadNumber(e.minutes, 2) + ":" + PadNumber(e.seconds, 2);
}

// Takes the full number of records found, not the number left over: 17 gives "; и еще 12", and 5
// or fewer give an empty string. It fits only where the caller has named the first kNamedRecords.
std::string More(std::size_t total) {
    return total > kNamedRecords ? "; и еще " + std::to_string(total - kNamedRecords) : "";
}

bool TimeIsOne(const EventFacts& e) { return e.hours < 24 && e.minutes < 60 && e.seconds < 60; }

// Splits a sum of minutes for display: 125 becomes "2 ч 05 мин".
std::string HoursText(std::uint32_t minutes) {
    return std::to_string(minutes / 60) + " ч " + PadNumber(minutes % 60, 2) + " мин";
}

}  // namespace

// The switch has no default, so a compiler can warn when a new kind lacks its case. The return
// after it serves only a value outside the enumerators.
std::string_view RemarkCode(RemarkKind kind) {
    switch (kind) {
        case RemarkKind::ReadingDate:
            return "reading-date";
        case RemarkKind::TimeBackwards:
            return "time-backwards";
        case RemarkKind::ImpossibleDate:
            return "impossible-date";
        case RemarkKind::AfterReading:
            return "after-reading";
        case RemarkKind::EngineBelowLoad:
            return "engine-below-load";
        case RemarkKind::OverloadsAboveQ5:
            return "overloads-above-q5";
        case RemarkKind::LengthBeyondKey:
            return "length-beyond-key";
        case RemarkKind::CounterAtLimit:
            return "counter-at-limit";
    }
    return "?";
}

// Remarks are appended as the checks run, so the order of the blocks below is the order the header
// promises. A check for a new kind belongs at that kind's place in RemarkKind.
std::vector<Remark> CheckPlausibility(const KeyImage& image, const Date& readout) {
    std::vector<Remark> remarks;
    const auto field = [&](Field f) { return ReadField(image, f); };

    const int readMonth = static_cast<int>(field(header::kReadingDate1));
    const int readDay = static_cast<int>(field(header::kReadingDate2));
    const int readHours = static_cast<int>(field(header::kReadingHours));
    const int readMinutes = static_cast<int>(field(header::kReadingMinutes));
    // Covers the month and day only. The hours and minutes are tested beside it, here and again
    // before the check on records later than the reading.
    const bool readingValid = IsMonthDay(readMonth, readDay);
    if (!readingValid || readHours > 23 || readMinutes > 59) {
        remarks.push_back({RemarkKind::ReadingDate,
                           "Дата считывания информации " + PadNumber(readMonth, 2) + "-" +
                               PadNumber(readDay, 2) + " " + PadNumber(readHours, 2) + ":" +
                               PadNumber(readMinutes, 2) + " не может быть датой и временем.",
                           {}});
    }

    const std::size_t count = EventCount(image);
    const EventFactsReader reader(image);
    // Filled from record 0 upwards without gaps, so a record's index is also its position here.
    // The texts below rely on that when they look up facts by a stored record number. The
    // dereference needs Read to give a record for each index below EventCount.
    std::vector<EventFacts> facts;
    facts.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        facts.push_back(*reader.Read(static_cast<std::uint32_t>(i)));
    const std::vector<int> years = EventYears(image, readout);
    // An entry stays empty when the record's date or time gives no moment. The entry is kept so
    // that indexes still match facts and years.
    std::vector<std::optional<std::int64_t>> moments(count);
    for (std::size_t i = 0; i < count; ++i) moments[i] = RecordMoment(facts[i], years[i]);

    // Time going backwards: between neighbours that both have a moment.
    {
        Remark r{RemarkKind::TimeBackwards, {}, {}};
        std::string named;
        // The last record that had a moment, not simply the one before. If record 7 has none,
        // record 8 is compared with record 6.
        std::optional<std::size_t> previous;
        for (std::size_t i = 0; i < count; ++i) {
            if (!moments[i]) continue;
            if (previous) {
                const std::int64_t step = *moments[i] - *moments[*previous];
                // A step back within one year is negative. A month-day that steps back may instead
                // have been given the next year, and then the size of the step decides: 12-30 to
                // 01-02 is 3 days and passes as a New Year, while 04-16 to 04-10 of the next year
                // is about 359 days and counts as backwards. A long gap inside one year is left
                // alone.
                const bool backwards =
                    step < 0 || (years[i] != years[*previous] && step > kNewYearDays * 86400ll);
                if (backwards) {
                    r.records.push_back(static_cast<std::uint32_t>(i));
                    if (r.records.size() <= kNamedRecords) {
                        named += (named.empty() ? "" : "; ") +
                                 Block(static_cast<std::uint32_t>(i)) + " (" + Stamp(facts[i]) +
                                 ") после блока " +
                                 PadNumber(static_cast<std::uint32_t>(*previous), 4) + " (" +
                                 Stamp(facts[*previous]) + ")";
                    }
                }
            }
            // Moves on even after a step back, so a clock set back once is reported once: of
            // 10:00, 08:00, 08:30 only the second record is listed.
            previous = i;
        }
        if (!r.records.empty()) {
            r.text = "Время идет назад (часы ограничителя переведены назад): " + named +
                     More(r.records.size()) + ".";
            remarks.push_back(std::move(r));
        }
    }

    // Dates and times that are none.
    {
        Remark r{RemarkKind::ImpossibleDate, {}, {}};
        std::string named;
        for (std::size_t i = 0; i < count; ++i) {
            const EventFacts& e = facts[i];
            // Tested with the year worked out for the record, so 02-29 passes in 2024 and is
            // listed in 2025.
            const bool dateIsOne = IsCalendarDate({years[i], e.month, e.day});
            if (dateIsOne && TimeIsOne(e)) continue;
            r.records.push_back(e.index);
            if (r.records.size() <= kNamedRecords)
                named += (named.empty() ? "" : "; ") + Block(e.index) + " (" + Stamp(e) + ")";
        }
        if (!r.records.empty()) {
            r.text = "Невозможная дата или время записи: " + named + More(r.records.size()) + ".";
            remarks.push_back(std::move(r));
        }
    }

    // The newest records dated after the reading: a month-day a little after the reading
    // date's, or its day with a later time.
    if (readingValid && readHours <= 23 && readMinutes <= 59) {
        Remark r{RemarkKind::AfterReading, {}, {}};
        // The day comes from the read-out's date and the time from the header. Second 59 is used
        // because the header time has no seconds: with a reading at 12:30, a record at 12:30:45 is
        // not later, but one at 12:31:00 is.
        const std::int64_t reading = MomentSeconds(readout, readHours, readMinutes, 59);
        // Walks from the newest record back and stops at the first one that is not later than the
        // reading, so only an unbroken tail is collected. Records with no valid date or time are
        // passed over and do not end that tail.
        for (std::size_t i = count; i-- > 0;) {
            const EventFacts& e = facts[i];
            if (!IsMonthDay(e.month, e.day) || !TimeIsOne(e)) continue;
            // The record in the reading's year, or the next year for one before New Year.
            std::optional<std::int64_t> at = RecordMoment(e, readout.year);
            if (!at) at = RecordMoment(e, readout.year + 1);  // 29 February
            if (!at) break;
            const std::int64_t ahead = *at - reading;
            // A date more than kNewYearDays ahead is taken as the year before: with a reading on
            // 01-10, a record of 12-28 lies about 352 days ahead and ends the walk.
            if (ahead <= 0 || ahead > kNewYearDays * 86400ll) break;
            // Inserted at the front because the walk runs backwards, which keeps the list in
            // record order.
            r.records.insert(r.records.begin(), e.index);
        }
        if (!r.records.empty()) {
            std::string named;
            for (std::size_t k = 0; k < r.records.size() && k < kNamedRecords; ++k)
                named +=
                    (k ? "; " : "") + Block(r.records[k]) + " (" + Stamp(facts[r.records[k]]) + ")";
            r.text = "Записи позже даты считывания " + PadNumber(readMonth, 2) + "-" +
                     PadNumber(readDay, 2) + " " + PadNumber(readHours, 2) + ":" +
                     PadNumber(readMinutes, 2) + ": " + named + More(r.records.size()) + ".";
            remarks.push_back(std::move(r));
        }
    }

    // Engine hours against the load time: the engine runs whenever the crane lifts. The engine
    // hours are one byte of hours and pass 255 back to 0, so they say nothing once the load
    // time alone reaches 256 h; below that, fewer engine hours than load time is a doubt that
    // only a wrap of that byte would explain, and the remark says so.
    {
        constexpr std::uint32_t kEngineWrap = 256 * 60;  // minutes
        const std::uint32_t engine =
            field(header::kEngineHours) * 60 + field(header::kEngineMinutes);
        std::uint32_t load = 0;
        for (std::size_t b = 0; b < header::kBands; ++b)
            load += field(header::LoadHours(b)) * 60 + field(header::LoadMinutes(b));
        // Both sides are in minutes, the load summed over all bands. Engine 200 h 10 min against
        // load 210 h is 12010 < 12600 and gives a remark. A load of 300 h is 18000, past the wrap
        // at 15360, so nothing is said.
        if (load < kEngineWrap && engine < load) {
            remarks.push_back({RemarkKind::EngineBelowLoad,
                               "«Количество моточасов» " + HoursText(engine) +
                                   " меньше, чем «Общее время загрузки» " + HoursText(load) +
                                   ": так может быть, только если счетчик моточасов (один байт "
                                   "часов) прошел 255 ч и начал счет с 0.",
                               {}});
        }
    }

    // The Q5 counter counts every cycle at 100 % or more; the log keeps only the latest
    // records, so it may hold fewer overloads than that, never more.
    {
        const std::uint32_t q5 = field(header::Cycles(header::kBands - 1));
        Remark r{RemarkKind::OverloadsAboveQ5, {}, {}};
        for (const EventFacts& e : facts)
            if (IsOverload(e)) r.records.push_back(e.index);
        // An equal number is no remark. When there are more, the remark keeps every overload
        // record, not just the surplus, as nothing tells which are extra: 7 records against a
        // counter of 3 lists all 7.
        if (r.records.size() > q5) {
            std::string named;
            for (std::size_t k = 0; k < r.records.size() && k < kNamedRecords; ++k)
                named += (k ? ", " : "") + PadNumber(r.records[k], 4);
            r.text = "В журнале " + std::to_string(r.records.size()) +
                     " перегрузок при исправном датчике, а «Циклов с загрузкой Q5» " +
                     std::to_string(q5) + " (блоки " + named + More(r.records.size()) + ").";
            remarks.push_back(std::move(r));
        }
    }

    // Tests the length word as stored in the header. A word equal to kMaxRecords is a full key and
    // gives no remark.
    if (LengthWord(image) > record::kMaxRecords) {
        remarks.push_back({RemarkKind::LengthBeyondKey,
                           "«Количество блоков информации» " + std::to_string(LengthWord(image)) +
                               " больше, чем помещается в ключ (" +
                               std::to_string(record::kMaxRecords) + ").",
                           {}});
    }

    // Each band at the limit gets its own remark, so this kind can occur several times in one
    // result. 65535 is the largest value 16 bits can hold.
    for (std::size_t b = 0; b < header::kBands; ++b) {
        if (field(header::Cycles(b)) != 65535) continue;
        remarks.push_back({RemarkKind::CounterAtLimit,
                           "Счетчик «Циклов с загрузкой Q" + std::to_string(b + 1) +
                               "» стоит на 65535 и мог перестать считать.",
                           {}});
    }
    return remarks;
}

}  // namespace keydec
