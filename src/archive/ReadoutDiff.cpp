/*
 * Turns key images into plain numbers and compares two of them. Compare first finds which records
 * of the later log are new, counts the overloads among those only, then sets the counters of both
 * images against each other. FlagTexts words the resulting signs for the reader.
 */
#include "archive/ReadoutDiff.h"

#include <algorithm>

#include "eventlog/EventFacts.h"
#include "eventlog/EventLog.h"
#include "eventlog/LogContinuation.h"
#include "image/ImageLayout.h"
#include "summary/Classification.h"
#include "text/Text.h"

namespace keydec::archive {

// Passes on just the header bytes, so both overloads share one reading routine.
Counters ReadCounters(const KeyImage& image) {
    return ReadCounters(std::span<const std::uint8_t>(image.data(), header::kSize));
}

Counters ReadCounters(std::span<const std::uint8_t> image) {
    Counters c;
    ClassificationInput input;
    for (std::size_t b = 0; b < header::kBands; ++b) {
        c.cycles[b] = ReadField(image, header::Cycles(b));
        c.totalCycles += c.cycles[b];
        // Each band's time is stored as hours and minutes; 12 h 30 min becomes 750, so later
        // comparisons need one number.
        c.loadMinutes[b] =
            ReadField(image, header::LoadHours(b)) * 60 + ReadField(image, header::LoadMinutes(b));
        c.totalLoadMinutes += c.loadMinutes[b];
        input.cycles[b] = static_cast<std::uint16_t>(c.cycles[b]);
        input.minutes[b] = c.loadMinutes[b];
    }
    // S is taken from Classify rather than worked out here, which avoids a second formula.
    c.characteristic = Classify(input, ".").values.characteristic;
    c.engineMinutes =
        ReadField(image, header::kEngineHours) * 60 + ReadField(image, header::kEngineMinutes);
    c.lengthWord = ReadField(image, header::kLengthWord);
    return c;
}

bool CounterSaturated(const Counters& counters) {
    return std::find(counters.cycles.begin(), counters.cycles.end(), 65535u) !=
           counters.cycles.end();
}

NewEvents FindNewEvents(const KeyImage& before, const KeyImage& after) {
    const LogContinuation c = MatchContinuation(before, after);
    NewEvents events{c.first, c.count, !c.plain};
    // Sharing no record counts as a sign only when the later log is not a plain continuation.
    events.nothingShared = !c.plain && c.shared == 0;
    return events;
}

std::uint64_t CountOverloads(const KeyImage& image, const NewEvents& events) {
    const EventFactsReader reader(image);
    std::uint64_t overloads = 0;
    // The indexes refer to the later log, so the image must be the `after` one. Counting ends at
    // the first record that can't be read.
    for (std::size_t i = events.first; i < events.first + events.count; ++i) {
        const auto e = reader.Read(static_cast<std::uint32_t>(i));
        if (!e) break;
        overloads += IsOverload(*e);
    }
    return overloads;
}

Change Compare(const KeyImage& before, const KeyImage& after) {
    Change change;
    change.events = FindNewEvents(before, after);
    change.overloads = CountOverloads(after, change.events);
    const Counters a = ReadCounters(before);
    const Counters b = ReadCounters(after);
    // One falling band is enough, even if the totals grew: cycles going from 120 to 3 in a single
    // band set the flag.
    for (std::size_t i = 0; i < header::kBands; ++i) {
        if (b.cycles[i] < a.cycles[i] || b.loadMinutes[i] < a.loadMinutes[i])
            change.counterDown = true;
    }
    // The engine hours are one byte and wrap past 255 h: lower engine hours alone are no reset.
    change.lengthDown = b.lengthWord < a.lengthWord;
    return change;
}

std::vector<std::string> FlagTexts(const Flags& flags) {
    std::vector<std::string> texts;
    if (flags.counterDown)
        texts.push_back(
            "счетчик циклов или времени загрузки уменьшился (ключ заменен или сброшен)");
    if (flags.lengthDown) texts.push_back("число записей журнала уменьшилось");
    if (flags.saturated) texts.push_back("счетчик циклов на пределе 65535");
    if (flags.idMismatch) texts.push_back("идентификационный номер не той папки");
    texts.insert(texts.end(), flags.remarks.begin(), flags.remarks.end());
    return texts;
}

}  // namespace keydec::archive
