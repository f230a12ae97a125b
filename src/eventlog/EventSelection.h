#pragma once
// Choosing records of the event log: a window of time on the years the log walk gives
// (eventlog/EventDates.h) and the kinds of event, as `keydec events --from/--to/--around/--type`
// and the event window's choice take them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eventlog/EventFacts.h"
#include "image/KeyImage.h"
#include "report/ReportTable.h"

namespace keydec {

struct EventSelection {
    std::optional<std::int64_t> from, to;  // MomentSeconds, both ends taken in
    std::vector<EventKind> kinds;          // any of them; none: every record
    bool Whole() const { return !from && !to && kinds.empty(); }
};

// "overload", "sensor", "bypass", "control", "relay"; a comma-separated list of them.
std::optional<std::vector<EventKind>> ParseEventKinds(std::string_view text);
std::string_view EventKindName(EventKind kind);
// The Russian name the extract's heading and the window use ("перегрузки").
std::string_view EventKindText(EventKind kind);
inline constexpr EventKind kAllEventKinds[] = {EventKind::Overload, EventKind::Sensor,
                                               EventKind::Bypass, EventKind::Control,
                                               EventKind::Relay};

// The records chosen, in record order. A record whose date or time is none is in no window of
// time, and in the choice only when no window is set.
std::vector<std::uint32_t> SelectEvents(const KeyImage& image, const std::vector<int>& years,
                                        const EventSelection& selection);

// The choice as the event window's dialog takes it, parts set apart by ";":
//   "2026-04-16 11:00 - 2026-04-16 13:30"   from and to (either may be left out: "T -", "- T")
//   "2026-04-16 12:00 ± 30"                  within 30 minutes of a moment ("+-" too)
//   "перегрузки, датчик"                     kinds, by the names of --type or in Russian
//                                            (перегрузки, датчик, блкр, упр, реле)
// Moments as ParseMoment takes them, a blank or "T" before the time. Empty, or "все": every
// record. Nothing for a text that is none of these.
std::optional<EventSelection> ParseSelectionText(std::string_view text);
// The text ParseSelectionText reads back as the same choice.
std::string SelectionInputText(const EventSelection& selection);

// The rows of the chosen records, their cells as the event log's, under the header row.
void FillChosenRows(const KeyImage& image, ReportTable& table,
                    const std::vector<std::uint32_t>& records);

// The choice in words: "с 2026-04-16 11:00 по 2026-04-16 13:30; перегрузки".
std::string SelectionText(const EventSelection& selection);

}  // namespace keydec
