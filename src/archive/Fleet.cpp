/*
 * Turns the stored read-outs of limiters into figures and then into text tables. A key image is
 * loaded and reduced to an entry of counters and flags, and the image of the read-out before it,
 * when there is one, adds the change between the two. One path walks through a limiter's whole
 * history, the other loads just its last two images for a fleet list and works out the life used.
 * The table builders take these results and format them without loading read-outs. The read-outs
 * of a limiter must come oldest first, since neighbours are compared and the back one counts as
 * the latest.
 */
#include "archive/Fleet.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "eventlog/EventLog.h"
#include "eventlog/Plausibility.h"
#include "image/ImageFile.h"
#include "platform/fs/Utf8Path.h"
#include "report/NumberText.h"
#include "report/PadNumber.h"
#include "summary/Classification.h"
#include "summary/ReadoutDate.h"

namespace keydec::archive {

namespace {

// Fills what one image tells by itself: counters, saturation, an id differing from its folder's,
// and plausibility remarks. The change and the flags for counters going down stay unset until
// Follow is given the image before.
HistoryEntry Entry(const Readout& readout, const KeyImage& image, const std::string& folderId) {
    HistoryEntry entry;
    entry.readout = readout;
    entry.counters = ReadCounters(image);
    entry.flags.saturated = CounterSaturated(entry.counters);
    entry.flags.idMismatch = readout.id != folderId;
    // Remarks need a day to check against, so a read-out without a known day gets none; an empty
    // remark list then does not mean the image passed the check.
    if (const auto read = ReadoutDay(readout))
        for (Remark& r : CheckPlausibility(image, *read))
            entry.flags.remarks.push_back(std::move(r.text));
    return entry;
}

// The entry must be the one built from `after`. The down flags are copied out of the change so
// that the texts made from the flags show them; the flags set by Entry stay as they were.
void Follow(HistoryEntry& entry, const KeyImage& before, const KeyImage& after) {
    entry.change = Compare(before, after);
    entry.flags.counterDown = entry.change->counterDown;
    entry.flags.lengthDown = entry.change->lengthDown;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) out += (out.empty() ? "" : "; ") + t;
    return out;
}

// to_string already writes the minus, so just the plus is added: 5 gives "+5", -5 gives "-5", and
// 0 stays "0".
std::string Signed(std::int64_t d) { return (d > 0 ? "+" : "") + std::to_string(d); }

std::string Minutes(std::uint32_t m) { return PadNumber(m / 60, 5) + ":" + PadNumber(m % 60, 2); }

// The sign is written apart because hours and minutes are split from the absolute value: -125
// becomes 125, then 2 and 5, so "-2:05". Splitting the negative number would put a minus in both
// parts. Unlike Signed, zero gets a plus: "+0:00".
std::string SignedMinutes(std::int64_t d) {
    const std::uint64_t a = static_cast<std::uint64_t>(d < 0 ? -d : d);
    return std::string(d < 0 ? "-" : "+") + std::to_string(a / 60) + ":" + PadNumber(a % 60, 2);
}

// "value (+change)" once there is a read-out before.
std::string WithChange(std::uint32_t value, const std::optional<std::uint32_t>& before) {
    std::string text = std::to_string(value);
    // Both values are widened to signed 64 bits before subtracting; in 32 unsigned bits a counter
    // falling from 10 to 3 would give a huge number instead of -7.
    if (before) text += " (" + Signed(std::int64_t(value) - std::int64_t(*before)) + ")";
    return text;
}

std::string WithMinutes(std::uint32_t value, const std::optional<std::uint32_t>& before) {
    std::string text = Minutes(value);
    if (before) text += " (" + SignedMinutes(std::int64_t(value) - std::int64_t(*before)) + ")";
    return text;
}

// A table of `rows` rows under a header row.
ReportTable WithHeader(std::span<const std::string_view> headers, std::size_t rows) {
    // The extra row holds the headers, so callers write data item i into row i + 1.
    ReportTable table(headers.size(), rows + 1, 1);
    for (std::size_t c = 0; c < headers.size(); ++c) table.SetCell(c, 0, std::string(headers[c]));
    return table;
}

// The order of the tests matters: with nothing shared the text ends in a fixed 0 and the count is
// left out, even if the journal is also marked overwritten.
std::string NewEventsText(const Change& change) {
    if (change.events.nothingShared) return "общих записей нет: 0";
    if (change.events.overwritten)
        return "журнал переписан: " + std::to_string(change.events.count);
    return std::to_string(change.events.count);
}

}  // namespace

// The result can be shorter than the limiter's list of read-outs, as unreadable ones are left out.
// Match entries by their own `readout`, not by index.
std::vector<HistoryEntry> History(const Limiter& limiter) {
    std::vector<HistoryEntry> entries;
    KeyImage before{};
    KeyImage image{};
    for (const Readout& readout : limiter.readouts) {
        // LoadReadout's result is true on failure. The load goes into `image`, so a failed one
        // leaves `before` intact and the next good read-out is compared with the last good one:
        // with the second of three gone, the third follows the first.
        if (LoadReadout(readout.path, image)) continue;  // gone since the scan
        HistoryEntry entry = Entry(readout, image, limiter.id);
        // The first entry keeps an empty change, which the tables show as "-".
        if (!entries.empty()) Follow(entry, before, image);
        entries.push_back(std::move(entry));
        before = image;
    }
    return entries;
}

namespace {

// Nothing is returned when the group is blank or cannot be parsed, which leaves the list's cell
// blank. A figure that exists but is not computable is a different case, shown as "-" by LifeText.
std::optional<LifeFigure> Life(const KeyImage& image, LifeSubject subject, const std::string& text,
                               const Date& today) {
    if (text.empty()) return std::nullopt;
    const auto group = ParsePassportGroup(subject, text);
    if (!group) return std::nullopt;
    return ComputeLifeUsed(ReadLifeInput(image, today), *group);
}

}  // namespace

// A limiter without read-outs, or whose last one cannot be loaded, is left out, so the result may
// be shorter than the listing and its indexes need not match. `today` serves as the end of the
// pace when the last read-out has no known day.
std::vector<LimiterOverview> Overview(const Listing& listing, const Date& today) {
    std::vector<LimiterOverview> out;
    KeyImage before{};
    KeyImage last{};
    for (const Limiter& limiter : listing.limiters) {
        const auto& readouts = limiter.readouts;
        if (readouts.empty() || LoadReadout(readouts.back().path, last)) continue;
        LimiterOverview o;
        o.id = limiter.id;
        o.info = limiter.info;
        o.readouts = readouts.size();
        o.first = readouts.front().stamp;
        o.last = readouts.back().stamp;
        o.latest = Entry(readouts.back(), last, limiter.id);
        // A key shows nothing of the days after its read-out: the pace ends there.
        const Date readDate = ReadoutDay(readouts.back()).value_or(today);
        o.craneLife = Life(last, LifeSubject::Crane, limiter.info.craneGroup, readDate);
        o.mechanismLife = Life(last, LifeSubject::Mechanism, limiter.info.mechanismGroup, readDate);
        // The size test guards the index size - 2. If the image before the last cannot be loaded,
        // no older one is tried: the overview stays, without a change.
        if (readouts.size() > 1 && !LoadReadout(readouts[readouts.size() - 2].path, before))
            Follow(o.latest, before, last);
        out.push_back(std::move(o));
    }
    return out;
}

std::string LifeText(const LifeFigure& figure, std::string_view decimalSeparator) {
    if (!figure.computable) return "-";
    const std::string percent = FormatNumber(figure.percent, 1, decimalSeparator);
    return figure.lowerBound ? "не менее " + percent : percent;
}

std::string PlainNumber(double value, int decimals, std::string_view separator) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string out(buf);
    if (const std::size_t point = out.find('.'); point != std::string::npos)
        out.replace(point, 1, separator);
    return out;
}

// Cuts by position and drops the character between date and time: "2024-03-05_142530" gives
// "2024-03-05 14:25:30".
std::string StampText(std::string_view stamp) {
    // Text of another length is shown unchanged; this also keeps the substr calls below within
    // range.
    if (stamp.size() != 17) return std::string(stamp);
    return std::string(stamp.substr(0, 10)) + " " + std::string(stamp.substr(11, 2)) + ":" +
           std::string(stamp.substr(13, 2)) + ":" + std::string(stamp.substr(15, 2));
}

ReportTable ListTable(const std::vector<LimiterOverview>& limiters,
                      std::string_view decimalSeparator) {
    static constexpr std::string_view kHeaders[] = {"Номер",
                                                    "Кран",
                                                    "Считываний",
                                                    "Первое",
                                                    "Последнее",
                                                    "N",
                                                    "S",
                                                    "Ресурс крана, %",
                                                    "Ресурс механизма, %",
                                                    "Перегрузок",
                                                    "Отметки"};
    ReportTable table = WithHeader(kHeaders, limiters.size());
    for (std::size_t i = 0; i < limiters.size(); ++i) {
        const LimiterOverview& o = limiters[i];
        const std::size_t row = i + 1;
        table.SetCell(0, row, o.id);
        table.SetCell(1, row, o.info.crane);
        table.SetCell(2, row, std::to_string(o.readouts));
        table.SetCell(3, row, StampText(o.first));
        table.SetCell(4, row, StampText(o.last));
        table.SetCell(5, row, std::to_string(o.latest.counters.totalCycles));
        table.SetCell(6, row, PlainNumber(o.latest.counters.characteristic, 1, decimalSeparator));
        table.SetCell(7, row, o.craneLife ? LifeText(*o.craneLife, decimalSeparator) : "");
        table.SetCell(8, row, o.mechanismLife ? LifeText(*o.mechanismLife, decimalSeparator) : "");
        // Overloads are counted between two read-outs, so without a change the cell says "-"
        // rather than 0, which would claim that none happened.
        table.SetCell(9, row, o.latest.change ? std::to_string(o.latest.change->overloads) : "-");
        table.SetCell(10, row, Joined(FlagTexts(o.latest.flags)));
    }
    return table;
}

ReportTable HistoryTable(const std::vector<HistoryEntry>& entries,
                         std::string_view decimalSeparator) {
    static constexpr std::string_view kHeaders[] = {"Считано",
                                                    "Файл",
                                                    "Q1",
                                                    "Q2",
                                                    "Q3",
                                                    "Q4",
                                                    "Q5",
                                                    "N",
                                                    "S",
                                                    "Kp",
                                                    "Время загрузки",
                                                    "Моточасы",
                                                    "Записей",
                                                    "Новых записей",
                                                    "Перегрузок",
                                                    "Отметки"};
    ReportTable table = WithHeader(kHeaders, entries.size());
    // Points into `entries`, which is not changed here, so the pointer stays valid through the
    // loop. It is null for the first row, whose values therefore carry no change in brackets.
    const Counters* before = nullptr;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const HistoryEntry& e = entries[i];
        const Counters& c = e.counters;
        // Picks one counter from the row before through the given accessor, or nothing on the
        // first row.
        const auto prior = [&](auto member) -> std::optional<std::uint32_t> {
            if (!before) return std::nullopt;
            return member(*before);
        };
        const std::size_t row = i + 1;
        std::size_t col = 0;
        table.SetCell(col++, row, StampText(e.readout.stamp));
        table.SetCell(col++, row, fs::Utf8FromPath(e.readout.path.filename()));
        // Columns are filled by a running index, so the order of the calls must match kHeaders.
        // The headers name five Q columns; another size of `cycles` would shift the later cells.
        for (std::size_t b = 0; b < c.cycles.size(); ++b)
            table.SetCell(
                col++, row,
                WithChange(c.cycles[b], prior([b](const Counters& p) { return p.cycles[b]; })));
        table.SetCell(
            col++, row,
            WithChange(c.totalCycles, prior([](const Counters& p) { return p.totalCycles; })));
        table.SetCell(col++, row, PlainNumber(c.characteristic, 1, decimalSeparator));
        // S divided by N, with 0 for a key without cycles to avoid dividing by zero: S = 50 and N
        // = 200 give 0.250.
        table.SetCell(col++, row,
                      PlainNumber(c.totalCycles ? c.characteristic / double(c.totalCycles) : 0, 3,
                                  decimalSeparator));
        table.SetCell(col++, row, WithMinutes(c.totalLoadMinutes, prior([](const Counters& p) {
                                                  return p.totalLoadMinutes;
                                              })));
        table.SetCell(
            col++, row,
            WithMinutes(c.engineMinutes, prior([](const Counters& p) { return p.engineMinutes; })));
        table.SetCell(
            col++, row,
            WithChange(c.lengthWord, prior([](const Counters& p) { return p.lengthWord; })));
        table.SetCell(col++, row, e.change ? NewEventsText(*e.change) : "-");
        table.SetCell(col++, row, e.change ? std::to_string(e.change->overloads) : "-");
        table.SetCell(col++, row, Joined(FlagTexts(e.flags)));
        before = &c;
    }
    return table;
}

ReportTable DiffTable(const Counters& a, const Counters& b, std::string_view decimalSeparator) {
    ReportTable table(4, 1, 1);
    table.SetCell(0, 0, "Счетчик");
    table.SetCell(1, 0, "A");
    table.SetCell(2, 0, "B");
    table.SetCell(3, 0, "Изменение");
    // The table starts with its header alone and grows by one row per call; the old row count is
    // the index of the new row.
    const auto add = [&](std::string name, std::string va, std::string vb, std::string d) {
        const std::size_t row = table.RowCount();
        table.SetRowCount(row + 1);
        table.SetCell(0, row, std::move(name));
        table.SetCell(1, row, std::move(va));
        table.SetCell(2, row, std::move(vb));
        table.SetCell(3, row, std::move(d));
    };
    const auto count = [&](std::string name, std::uint32_t va, std::uint32_t vb) {
        add(std::move(name), std::to_string(va), std::to_string(vb),
            Signed(std::int64_t(vb) - std::int64_t(va)));
    };
    const auto time = [&](std::string name, std::uint32_t va, std::uint32_t vb) {
        add(std::move(name), Minutes(va), Minutes(vb),
            SignedMinutes(std::int64_t(vb) - std::int64_t(va)));
    };
    for (std::size_t i = 0; i < a.cycles.size(); ++i)
        count("Циклов Q" + std::to_string(i + 1), a.cycles[i], b.cycles[i]);
    count("N", a.totalCycles, b.totalCycles);
    // S is not whole, so it bypasses `count`. The plus depends on the unrounded values: a rise of
    // 0.04 shows as "+0.0".
    add("S", PlainNumber(a.characteristic, 1, decimalSeparator),
        PlainNumber(b.characteristic, 1, decimalSeparator),
        (b.characteristic > a.characteristic ? "+" : "") +
            PlainNumber(double(b.characteristic) - double(a.characteristic), 1, decimalSeparator));
    for (std::size_t i = 0; i < a.loadMinutes.size(); ++i)
        time("Время загрузки Q" + std::to_string(i + 1), a.loadMinutes[i], b.loadMinutes[i]);
    time("Общее время загрузки", a.totalLoadMinutes, b.totalLoadMinutes);
    time("Моточасы", a.engineMinutes, b.engineMinutes);
    count("Записей", a.lengthWord, b.lengthWord);
    return table;
}

// Rebuilds the whole event log of the image and copies out the stretch of new events, so these
// rows read the same as in the full log.
ReportTable NewEventTable(const KeyImage& image, const NewEvents& events) {
    ReportTable all = MakeEventLogTable();
    RebuildEventLog(image, all);
    // Limits the copy to rows that exist; the inner min keeps the unsigned subtraction from
    // wrapping when `first` lies past the end. With 10 events (11 rows), first = 7 and count = 5,
    // it gives min(5, 10 - 7) = 3 rows.
    const std::size_t rows =
        std::min(events.count, all.RowCount() - 1 - std::min(events.first, all.RowCount() - 1));
    ReportTable table(kEventCols, rows + 1, 1);
    for (std::size_t c = 0; c < kEventCols; ++c) table.SetCell(c, 0, all.Cell(c, 0));
    for (std::size_t r = 0; r < rows; ++r) {
        // `first` counts events from 0 and row 0 of both tables is the header, hence the + 1 on
        // each side.
        for (std::size_t c = 0; c < kEventCols; ++c)
            table.SetCell(c, r + 1, all.Cell(c, events.first + r + 1));
    }
    return table;
}

}  // namespace keydec::archive
