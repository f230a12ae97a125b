#pragma once
// How a later read-out's event log continues an earlier one of the same limiter.
//
// The limiter may drop its oldest records when the log is full, or write over the start of
// it; a record may also come back changed. So the later log is matched by its records, not by
// its start: the records it shares with the earlier log are the longest run of whole records
// that both hold in the same order, and the new records are those after that run. When the
// two share no record at all, nothing is known to be new.

#include <cstddef>

#include "image/KeyImage.h"

namespace keydec {

struct LogContinuation {
    std::size_t first = 0;       // the later log's first new record
    std::size_t count = 0;       // how many are new
    std::size_t sharedFrom = 0;  // the shared run in the later log: its first record...
    std::size_t shared = 0;      // ...and its length; 0 when the logs share nothing
    bool plain = false;          // the later log starts with the whole earlier one
};

LogContinuation MatchContinuation(const KeyImage& before, const KeyImage& after);

}  // namespace keydec
