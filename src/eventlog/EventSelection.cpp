/*
 * Chooses event records by kind and by time window, and converts such a choice to and from text. A
 * selection is parsed from what the user typed, SelectEvents turns it into record indexes, and
 * FillChosenRows shows those in a table. Kinds widen the choice among themselves, while the window
 * narrows it. An empty selection stands for all records.
 */
#include "eventlog/EventSelection.h"

#include <algorithm>

#include "eventlog/EventDates.h"
#include "eventlog/EventLog.h"

namespace keydec {

// ParseEventKinds and KindByName compare input with these names, so changing one changes what
// users may type.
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
    // Reached only for a value outside the enumeration.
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

// Strict: names are matched exactly, without trimming. "overload,sensor,overload" gives two kinds
// in the order first named; "overload," ends in an empty name and gives nothing, as does an empty
// text.
std::optional<std::vector<EventKind>> ParseEventKinds(std::string_view text) {
    std::vector<EventKind> kinds;
    while (true) {
        const std::size_t comma = text.find(',');
        // Without a comma the length is npos, and substr takes all that is left.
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

// The years must be in record order, as EventYears returns them, since years[i] dates record i.
// The result is in ascending record order.
std::vector<std::uint32_t> SelectEvents(const KeyImage& image, const std::vector<int>& years,
                                        const EventSelection& s) {
    std::vector<std::uint32_t> chosen;
    const EventFactsReader reader(image);
    // Stops at the shorter of the two, so a short list of years is never read past its end.
    const std::size_t count = std::min(EventCount(image), years.size());
    const bool window = s.from || s.to;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto e = reader.Read(i);
        if (!e) break;
        // One matching kind is enough; with no kinds given, the test is skipped.
        if (!s.kinds.empty() && std::none_of(s.kinds.begin(), s.kinds.end(),
                                             [&](EventKind k) { return IsKind(*e, k); }))
            continue;
        if (window) {
            const auto at = RecordMoment(*e, years[i]);
            // A record without a valid date or time cannot be placed in a window and is left out,
            // though it is chosen when no window is set. Both bounds are inclusive.
            if (!at || (s.from && *at < *s.from) || (s.to && *at > *s.to)) continue;
        }
        chosen.push_back(i);
    }
    return chosen;
}

// Worded for display; SelectionInputText writes the form that can be typed in again.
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

namespace keydec {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The Russian words are tried before the English names, and case must match.
std::optional<EventKind> KindByName(std::string_view name) {
    static constexpr struct {
        std::string_view name;
        EventKind kind;
    } kRussian[] = {{"перегрузки", EventKind::Overload}, {"перегрузка", EventKind::Overload},
                    {"датчик", EventKind::Sensor},       {"блкр", EventKind::Bypass},
                    {"упр", EventKind::Control},         {"реле", EventKind::Relay}};
    for (const auto& r : kRussian)
        if (r.name == name) return r.kind;
    for (EventKind k : kAllEventKinds)
        if (EventKindName(k) == name) return k;
    return std::nullopt;
}

}  // namespace

// Parts are set apart by semicolons, in any order: at most one time window and any number of kind
// lists, which add up. "2026-05-01 - 2026-05-21; датчик, реле" chooses sensor faults and relay
// protection within those days. One bad part refuses the whole text.
std::optional<EventSelection> ParseSelectionText(std::string_view text) {
    EventSelection s;
    text = Trim(text);
    if (text.empty() || text == "все") return s;
    while (true) {
        const std::size_t semicolon = text.find(';');
        const std::string_view part = Trim(text.substr(0, semicolon));
        // Also refuses a semicolon at the very end, which leaves an empty last part.
        if (part.empty()) return std::nullopt;
        // The first character decides: a digit or a dash starts a window, anything else a list of
        // kinds.
        const bool isTime = part.front() == '-' || (part.front() >= '0' && part.front() <= '9');
        if (!isTime) {
            std::string_view names = part;
            while (true) {
                const std::size_t comma = names.find(',');
                const auto kind = KindByName(Trim(names.substr(0, comma)));
                if (!kind) return std::nullopt;
                if (std::find(s.kinds.begin(), s.kinds.end(), *kind) == s.kinds.end())
                    s.kinds.push_back(*kind);
                if (comma == std::string_view::npos) break;
                names.remove_prefix(comma + 1);
            }
        } else if (s.from || s.to) {
            return std::nullopt;  // one window only
        } else {
            std::size_t pm = part.find("±");
            // "±" takes two bytes in UTF-8, as "+-" does, so the same size skips either sign.
            std::size_t pmSize = 2;
            if (pm == std::string_view::npos) {
                pm = part.find("+-");
                pmSize = 2;
            }
            if (pm != std::string_view::npos) {
                const auto at = ParseMoment(Trim(part.substr(0, pm)));
                const std::string_view n = Trim(part.substr(pm + pmSize));
                long minutes = 0;
                for (char c : n) {
                    // Testing the limit before each multiplication keeps the number small enough
                    // for a 32-bit long, however many digits follow.
                    if (c < '0' || c > '9' || minutes > 525600) return std::nullopt;
                    minutes = minutes * 10 + (c - '0');
                }
                if (!at || n.empty() || minutes > 525600) return std::nullopt;
                s.from = *at - minutes * 60;
                // The last minute counts whole: "2026-05-21 13:30 ± 5" runs from 13:25:00 to
                // 13:35:59.
                s.to = *at + minutes * 60 + 59;
            } else {
                // The dates hold dashes themselves, so only a dash after a blank separates the two
                // ends. A dash at the front means there is no start.
                const std::size_t dash = part.find(" -");
                const std::size_t split = part.front() == '-' ? 0 : dash;
                if (split == std::string_view::npos) return std::nullopt;
                const std::string_view left = Trim(part.substr(0, split));
                const std::string_view right = Trim(part.substr(split + (split == 0 ? 1 : 2)));
                // An empty side leaves its bound open. A start date alone means its first second,
                // an end date alone its last.
                if (!left.empty() && !(s.from = ParseMoment(left, false))) return std::nullopt;
                if (!right.empty() && !(s.to = ParseMoment(right, true))) return std::nullopt;
                // A lone dash names no bound and is refused.
                if (!s.from && !s.to) return std::nullopt;
                if (s.from && s.to && *s.from > *s.to) return std::nullopt;
            }
        }
        if (semicolon == std::string_view::npos) break;
        text.remove_prefix(semicolon + 1);
    }
    return s;
}

// Writes text that ParseSelectionText reads. Seconds are left out: an end of 23:59:59 becomes
// "23:59", which the parser completes to 59 seconds again. An empty selection gives an empty text,
// which means all records.
std::string SelectionInputText(const EventSelection& s) {
    std::string text;
    if (s.from || s.to) {
        if (s.from) text += MomentText(*s.from);
        // The blank before the dash is what the parser looks for after a start; without a start
        // the dash must come first.
        text += s.from ? " -" : "-";
        if (s.to) text += " " + MomentText(*s.to);
    }
    if (!s.kinds.empty()) {
        if (!text.empty()) text += "; ";
        for (std::size_t k = 0; k < s.kinds.size(); ++k)
            text += (k ? ", " : "") + std::string(EventKindName(s.kinds[k]));
    }
    return text;
}

// Rows follow the order of the list, so row r + 1 belongs to records[r] and not to record r. What
// the table held before is discarded.
void FillChosenRows(const KeyImage& image, ReportTable& table,
                    const std::vector<std::uint32_t>& records) {
    table = MakeEventLogTable();
    table.SetRowCount(records.size() + 1);
    const EventRowDecoder decoder(image);
    EventRow row;
    for (std::size_t r = 0; r < records.size(); ++r) {
        // An unreadable record keeps its row without texts, so the rows after it still match their
        // list positions.
        if (!decoder.Decode(records[r], row)) continue;
        for (std::size_t c = 0; c < kEventCols; ++c)
            table.SetCell(c, r + 1, std::string(row.Cell(c)));
    }
}

}  // namespace keydec
