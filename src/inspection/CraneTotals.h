#pragma once
// The crane's whole life as the protocol shows it beside the key alone: the duty summed over
// every read-out of the crane's limiters (the archive's ledger makes it), its pace and its
// verdict.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "inspection/Verdict.h"
#include "summary/LifeUsed.h"

namespace keydec {

struct CraneTotal {
    LifeFigure figure;
    double recorded = 0;  // summed over the read-outs
    double prior = 0;     // added for the time before the first read-out
    double factor = 1;    // 1.5 for an unknown history
    std::string basis;    // how the time before the first read-out counts, in words
    std::vector<VerdictLine> verdict;
};

struct CraneTotals {
    std::string number;  // the crane's number, or the limiter's for a crane of its own
    bool ownCrane = false;
    std::size_t readouts = 0;
    std::string limiters;  // "01473, 01999"
    std::optional<CraneTotal> crane, mechanism;
    std::optional<std::string> serviceLifePassed;
    bool imageStored = true;  // the protocol's image is one of the read-outs counted
};

}  // namespace keydec
