/*
 * Renders the protocol's HTML fragments for event records, plausibility remarks and printed page
 * margins. The years of the whole log are worked out once from the read-out date, then looked up
 * by record index wherever a date is printed. Lists of records share one table builder, while
 * sensor faults are first folded into runs of neighbouring records on one day. Each table stops at
 * kListedRows rows and then gives the remaining count and a command for the full list.
 */
#include "inspection/ProtocolEvents.h"

#include "eventlog/EventDates.h"
#include "eventlog/EventFacts.h"
#include "eventlog/EventLog.h"
#include "report/HtmlReport.h"
#include "report/PadNumber.h"
#include "summary/ReadoutDate.h"

namespace keydec {

namespace {

constexpr std::string_view kListColumns[] = {"Блок",   "Дата", "Время", "Загр",
                                             "Датчик", "Упр",  "Блкр",  "Реле"};

std::string Cell(std::string_view text) { return "<td>" + HtmlEscape(text) + "</td>"; }

// The year comes from the caller because only month and day are taken from the record's facts.
// Year-first order also lets two dates be compared as plain strings, which the run grouping relies
// on.
std::string DateText(int year, const EventFacts& e) {
    return PadNumber(static_cast<std::uint64_t>(year), 4) + "-" + PadNumber(e.month, 2) + "-" +
           PadNumber(e.day, 2);
}

std::string MoreText(std::size_t more, std::string_view command) {
    return "<p class=\"note\">… и еще " + std::to_string(more) + ". Весь список: <code>" +
           HtmlEscape(command) + "</code></p>\n";
}

// Returns plain text, which MoreText escapes as a whole. It repeats the read-out date so that the
// command dates the records from the same day as the protocol.
std::string Command(const EventListSource& src, std::string_view type) {
    return "keydec events " + std::string(src.imageName) + " --read-date " +
           IsoDateText(src.readout) + " --type " + std::string(type);
}

// A table of whole records, at most kListedRows of them.
std::string RecordList(const EventListSource& src, const std::vector<int>& years,
                       std::string_view title, const std::vector<std::uint32_t>& records,
                       std::string_view type) {
    // The heading counts the full list, even when the table below it is cut short.
    std::string h = "<h3>" + HtmlEscape(title) + " (" + std::to_string(records.size()) + ")</h3>\n";
    if (records.empty()) return h + "<p>Не зарегистрированы.</p>\n";
    const EventRowDecoder decoder(src.image);
    const EventFactsReader reader(src.image);
    h += "<table class=\"events\">\n<thead><tr>";
    for (std::string_view c : kListColumns) h += "<th>" + HtmlEscape(c) + "</th>";
    h += "</tr></thead>\n<tbody>\n";
    EventRow row;
    for (std::size_t k = 0; k < records.size() && k < kListedRows; ++k) {
        // k walks the list while i is the record's index in the log; years is indexed by i, so it
        // must cover the whole log and not just this list.
        const std::uint32_t i = records[k];
        decoder.Decode(i, row);
        const auto e = reader.Read(i);
        // The cells must stay in the order of kListColumns. The date is built from the worked-out
        // year instead of being taken from the decoded row.
        h += "<tr>" + Cell(row.Cell(0)) + Cell(DateText(years[i], *e)) + Cell(row.Cell(2)) +
             Cell(row.Cell(3)) + Cell(row.Cell(5)) + Cell(row.Cell(6)) + Cell(row.Cell(7)) +
             Cell(row.Cell(9)) + "</tr>\n";
    }
    h += "</tbody>\n</table>\n";
    // With 45 records the table shows 40 and the note says 5 more; with exactly 40 there is no
    // note.
    if (records.size() > kListedRows)
        h += MoreText(records.size() - kListedRows, Command(src, type));
    return h;
}

}  // namespace

std::string EventListsHtml(const EventListSource& src) {
    const std::vector<int> years = EventYears(src.image, src.readout);
    const EventStats& s = src.stats;
    std::string h;
    h += RecordList(src, years, "Перегрузки при исправном датчике", s.overloadRecords, "overload");

    std::vector<std::uint32_t> faulted;
    const EventFactsReader reader(src.image);
    // Keeps the order of faultRecords, so these records appear here and again in the per-day runs
    // below.
    for (std::uint32_t i : s.faultRecords)
        if (IsFaultedOverload(*reader.Read(i))) faulted.push_back(i);
    h += RecordList(src, years, "Загрузка 100 % и более при неисправном датчике (не перегрузки)",
                    faulted, "sensor");

    // Sensor faults come in runs while a cable is loose: one row per day and run.
    h += "<h3>Неисправности датчика по дням (" + std::to_string(s.sensorFaults) + ")</h3>\n";
    // A stretch of consecutive record indices with the same date; first and last are inclusive,
    // and count equals last - first + 1.
    struct Run {
        std::string date;
        std::uint32_t first, last;
        std::size_t count;
    };
    std::vector<Run> runs;
    for (std::uint32_t i : s.faultRecords) {
        const std::string date = DateText(years[i], *reader.Read(i));
        // Both a gap in the indices and a change of date start a new run. Records 10, 11, 12 and
        // 20 on one day give 0010–0012 with count 3, then 0020 with count 1. The indices must
        // ascend for neighbours to merge.
        if (!runs.empty() && runs.back().last + 1 == i && runs.back().date == date) {
            runs.back().last = i;
            ++runs.back().count;
        } else {
            runs.push_back({date, i, i, 1});
        }
    }
    if (runs.empty()) {
        h += "<p>Не зарегистрированы.</p>\n";
    } else {
        h += "<table class=\"events\">\n<thead><tr><th>Дата</th><th>Блоки</th><th>Записей</th>"
             "</tr></thead>\n<tbody>\n";
        // The limit applies to runs here, so 40 rows may stand for many more records.
        for (std::size_t k = 0; k < runs.size() && k < kListedRows; ++k) {
            const Run& r = runs[k];
            const std::string blocks = r.first == r.last
                                           ? PadNumber(r.first, 4)
                                           : PadNumber(r.first, 4) + "–" + PadNumber(r.last, 4);
            h += "<tr>" + Cell(r.date) + Cell(blocks) + "<td class=\"num\">" +
                 std::to_string(r.count) + "</td></tr>\n";
        }
        h += "</tbody>\n</table>\n";
        if (runs.size() > kListedRows)
            h += MoreText(runs.size() - kListedRows, Command(src, "sensor"));
    }

    h += RecordList(src, years, "События «Блкр»", s.blockRecords, "bypass");
    h += RecordList(src, years, "События «Упр»", s.controlRecords, "control");
    return h;
}

std::string PlausibilityHtml(std::string_view heading, const std::vector<Remark>& remarks) {
    std::string h = "<h2>" + HtmlEscape(heading) + "</h2>\n";
    if (remarks.empty()) return h + "<p>" + HtmlEscape(kNoRemarks) + "</p>\n";
    h += "<ol class=\"remarks\">\n";
    for (const Remark& r : remarks) h += "<li class=\"warn\">" + HtmlEscape(r.text) + "</li>\n";
    return h + "</ol>\n";
}

std::string PageMarginsStyle(std::string_view limiterId, std::string_view sha256Hex) {
    // Both are digits and hex digits, nothing a CSS string would need escaped; keep it so.
    std::string id, hash;
    // Filtering keeps quotes and backslashes out of the CSS string, where HTML escaping would not
    // help. Other characters are dropped silently, and the hash must be lowercase, since A to F
    // would be lost.
    for (char c : limiterId)
        if (c >= '0' && c <= '9') id.push_back(c);
    for (char c : sha256Hex.substr(0, 16))
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) hash.push_back(c);
    // The page counters are left to the browser, which fills them in when it lays out the printed
    // pages.
    return "<style>\n@page {\n"
           "  @top-left { content: \"Ограничитель № " +
           id + " · образ ключа SHA-256 " + hash +
           "…\"; font-size: 7.5pt; color: #333; }\n"
           "  @bottom-right { content: \"Страница \" counter(page) \" из \" counter(pages); "
           "font-size: 8pt; }\n}\n</style>\n";
}

}  // namespace keydec
