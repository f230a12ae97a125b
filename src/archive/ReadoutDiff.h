#pragma once
// What changed between two read-outs of one limiter: the summary's counters, the event
// records that are new, and the signs that the history is not plain.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/KeyImage.h"

namespace keydec::archive {

// The counters of the summary, as numbers.
struct Counters {
    std::array<std::uint32_t, 5> cycles{};       // Q1 to Q5
    std::uint32_t totalCycles = 0;               // N
    float characteristic = 0;                    // S
    std::array<std::uint32_t, 5> loadMinutes{};  // Q1 to Q5, hours * 60 + minutes
    std::uint32_t totalLoadMinutes = 0;
    std::uint32_t engineMinutes = 0;
    std::uint32_t lengthWord = 0;
};

Counters ReadCounters(const KeyImage& image);
// The same from the header area alone (image bytes 0 to 69).
Counters ReadCounters(std::span<const std::uint8_t> header);

// A cycle counter stands at 65,535 and may have stopped counting.
bool CounterSaturated(const Counters& counters);

// The records of the later image that the earlier one did not have: those after the longest
// run of records the two logs share (eventlog/LogContinuation.h). `overwritten` when the later
// log does not start with the whole earlier one; `nothingShared` when the two share no record,
// and then none is counted as new.
struct NewEvents {
    std::size_t first = 0;
    std::size_t count = 0;
    bool overwritten = false;
    bool nothingShared = false;
};

NewEvents FindNewEvents(const KeyImage& before, const KeyImage& after);

// Records in `events` of `image` whose load is 100 % of the rated capacity or more.
std::uint64_t CountOverloads(const KeyImage& image, const NewEvents& events);

struct Change {
    NewEvents events;
    std::uint64_t overloads = 0;
    // A cycle or load-time counter went down: key replaced or reset. The engine hours do not
    // count here: their one byte wraps at 256 h.
    bool counterDown = false;
    bool lengthDown = false;  // the length word went down
};

Change Compare(const KeyImage& before, const KeyImage& after);

// The flag texts, in a fixed order; `saturated` and `idMismatch` belong to one read-out.
struct Flags {
    bool counterDown = false;
    bool lengthDown = false;
    bool saturated = false;
    bool idMismatch = false;
    std::vector<std::string> remarks;  // the plausibility check's, after the flags
};
std::vector<std::string> FlagTexts(const Flags& flags);

}  // namespace keydec::archive
