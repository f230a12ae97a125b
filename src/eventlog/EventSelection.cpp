#include "eventlog/EventSelection.h"

#include <algorithm>

#include "eventlog/EventDates.h"
#include "eventlog/EventLog.h"

namespace keydec {

std::string_view EventKindName(EventKind kind) {
    switch (kind) {
        case EventKind::Overload:
            return "overload";
        case EventKind::Sensor:
            return "sensor";
        case EventKind::Bypass:
            return "bypass";
        case EventKind::Control:
            return "control";
        case EventKind::Relay:
            return "relay";
    }
    return "?";
}

std::string_view EventKindText(EventKind kind) {
    switch (kind) {
        case EventKind::Overload:
            return "перегрузки";
        case EventKind::Sensor:
            return "неисправности датчика";
        case EventKind::Bypass:
            return "события «Блкр»";
        case EventKind::Control:
            return "события «Упр»";
        case EventKind::Relay:
            return "реле в режиме «Защита»";
    }
    return "?";
}

std::optional<std::vector<EventKind>> ParseEventKinds(std::string_view text) {
    std::vector<EventKind> kinds;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        const auto it = std::find_if(std::begin(kAllEventKinds), std::end(kAllEventKinds),
                                     [&](EventKind k) { return EventKindName(k) == name; });
        if (it == std::end(kAllEventKinds)) return std::nullopt;
        if (std::find(kinds.begin(), kinds.end(), *it) == kinds.end()) kinds.push_back(*it);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return kinds;
}

std::vector<std::uint32_t> SelectEvents(const KeyImage& image, const std::vector<int>& years,
                                        const EventSelection& s) {
    std::vector<std::uint32_t> chosen;
    const EventFactsReader reader(image);
    const std::size_t count = std::min(EventCount(image), years.size());
    const bool window = s.from || s.to;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto e = reader.Read(i);
        if (!e) break;
        if (!s.kinds.empty() &&
            std::none_of(s.kinds.begin(), s.kinds.end(), [&](EventKind k) { return IsKind(*e, k); }))
            continue;
        if (window) {
            const auto at = RecordMoment(*e, years[i]);
            if (!at || (s.from && *at < *s.from) || (s.to && *at > *s.to)) continue;
        }
        chosen.push_back(i);
    }
    return chosen;
}

std::string SelectionText(const EventSelection& s) {
    std::string text;
    if (s.from) text += "с " + MomentText(*s.from);
    if (s.to) text += (text.empty() ? "по " : " по ") + MomentText(*s.to);
    if (!s.kinds.empty()) {
        if (!text.empty()) text += "; ";
        for (std::size_t k = 0; k < s.kinds.size(); ++k)
            text += (k ? ", " : "") + std::string(EventKindText(s.kinds[k]));
    }
    return text.empty() ? "все записи" : text;
}

}  // namespace keydec
