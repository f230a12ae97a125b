#pragma once
// The archive as the list, the history and the fleet page show it: figures per read-out and
// per limiter, and the report tables made from them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "archive/ReadoutDiff.h"
#include "report/ReportTable.h"
#include "summary/LifeUsed.h"

namespace keydec::archive {

// One read-out with what changed since the one before it.
struct HistoryEntry {
    Readout readout;
    Counters counters;
    std::optional<Change> change;  // nothing for the first read-out
    Flags flags;
};

// Every read-out of a limiter, oldest first. Reads each image whole.
std::vector<HistoryEntry> History(const Limiter& limiter);

// A limiter as the list shows it: its last read-out compared with the one before.
struct LimiterOverview {
    std::string id;
    LimiterInfo info;
    std::size_t readouts = 0;
    std::string first;  // stamps
    std::string last;
    HistoryEntry latest;
    // The design life used by the last read-out, where the passport group is known.
    std::optional<LifeFigure> craneLife;
    std::optional<LifeFigure> mechanismLife;
};

// Reads only the last two images of each limiter; limiters without read-outs are left out.
// The life figures' pace ends at the last read-out's stored date (`today` when a stamp is
// no date).
std::vector<LimiterOverview> Overview(const Listing& listing, const Date& today);

// The share of the design life used as the list shows it: "34.5", "не менее 34.5" when a
// counter may have stopped, "-" when the group cannot be computed.
std::string LifeText(const LifeFigure& figure, std::string_view decimalSeparator);

// A number as the lists show it: `decimals` places, `separator`, no grouping ("65902.4").
std::string PlainNumber(double value, int decimals, std::string_view separator);

// "2026-12-22 10:15:00" from "2026-12-22T101500".
std::string StampText(std::string_view stamp);

// The table of `keydec archive list`: a header row, one row per limiter.
ReportTable ListTable(const std::vector<LimiterOverview>& limiters,
                      std::string_view decimalSeparator);

// The table of `keydec archive history`: a header row, one row per read-out.
ReportTable HistoryTable(const std::vector<HistoryEntry>& entries,
                         std::string_view decimalSeparator);

// Counters of two images side by side with their change.
ReportTable DiffTable(const Counters& a, const Counters& b, std::string_view decimalSeparator);

// The event-log rows (header row first) of `image`'s records in `events`.
ReportTable NewEventTable(const KeyImage& image, const NewEvents& events);

}  // namespace keydec::archive
