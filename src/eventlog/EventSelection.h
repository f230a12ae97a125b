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

// The choice in words: "с 2026-04-16 11:00 по 2026-04-16 13:30; перегрузки".
std::string SelectionText(const EventSelection& selection);

}  // namespace keydec
