/*
 * Prints the event log of an image, whole or as an extract, as text or JSON. ReadSelection first
 * turns the options into an EventSelection, so a bad choice is reported before the image is
 * opened. RunEvents then loads and checks the image and takes one of four ways: the plain table,
 * the extract, the text table with full dates, or JSON rows streamed one by one. All but the plain
 * table need the read-out's date, from which the years of the records are worked out first.
 */
#include <cstdlib>

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/ReadoutOption.h"
#include "cli/TablePrint.h"
#include "eventlog/EventDates.h"
#include "eventlog/EventLog.h"
#include "eventlog/EventSelection.h"
#include "inspection/EventExtract.h"

namespace keydec::cli {

namespace {

constexpr OptionSpec kOptions[] = {{"json", false},   {"no-check", false}, kReadDateOption,
                                   {"from", true},    {"to", true},        {"around", true},
                                   {"minutes", true}, {"type", true},      {"years", false}};

constexpr long kDefaultMinutes = 30;

// The choice the options make; nothing, with the message on `err`, for one that is no choice.
std::optional<EventSelection> ReadSelection(const ParsedArgs& parsed, std::ostream& err) {
    EventSelection s;
    // Gives back std::nullopt, which converts to the function's return type, so a caller reports
    // the value and leaves in one statement.
    const auto bad = [&](std::string_view option, const std::string& value, std::string_view form) {
        err << "keydec events: --" << option << " " << value << ": " << form << "\n";
        return std::nullopt;
    };
    constexpr std::string_view kMomentForm =
        "момент пишется как ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTЧЧ:ММ[:СС] (2026-04-16T12:00)";
    if (const auto from = parsed.Value("from")) {
        // The second argument is all that differs between reading the lower and the upper bound;
        // by the help, a bare date takes in its whole day at either end.
        s.from = ParseMoment(*from, false);
        if (!s.from) return bad("from", *from, kMomentForm);
    }
    if (const auto to = parsed.Value("to")) {
        s.to = ParseMoment(*to, true);
        if (!s.to) return bad("to", *to, kMomentForm);
    }
    if (const auto around = parsed.Value("around")) {
        // --around sets both bounds itself, so it would overwrite one given by --from or --to.
        if (s.from || s.to) {
            err << "keydec events: --around не сочетается с --from и --to\n";
            return std::nullopt;
        }
        const auto at = ParseMoment(*around, false);
        if (!at) return bad("around", *around, kMomentForm);
        long minutes = kDefaultMinutes;
        if (const auto m = parsed.Value("minutes")) {
            char* end = nullptr;
            minutes = std::strtol(m->c_str(), &end, 10);
            // strtol stops at the first character it cannot use: "12x" leaves *end at 'x' and is
            // refused. An empty text leaves *end at the terminator and would pass as 0, hence its
            // own test. A number too large for long comes back as LONG_MAX and falls to the upper
            // limit, which also keeps minutes * 60 (at most 31,536,000) within a 32-bit long.
            if (m->empty() || *end != '\0' || minutes < 0 || minutes > 525600)
                return bad("minutes", *m, "число минут от 0 до 525600");
        }
        // Moments count in seconds: 12:00 with 30 minutes gives 11:30:00 to 12:30:59.
        s.from = *at - minutes * 60;
        s.to = *at + minutes * 60 + 59;  // the minute of the far end taken in whole
    } else if (parsed.Has("minutes")) {
        err << "keydec events: --minutes задается вместе с --around\n";
        return std::nullopt;
    }
    // Equal bounds pass and choose that single moment.
    if (s.from && s.to && *s.from > *s.to) {
        err << "keydec events: начало отбора позже его конца\n";
        return std::nullopt;
    }
    if (const auto type = parsed.Value("type")) {
        const auto kinds = ParseEventKinds(*type);
        if (!kinds) return bad("type", *type, "тип: overload, sensor, bypass, control или relay");
        s.kinds = *kinds;
    }
    return s;
}

// Opens the JSON object of an extract and leaves it open after "rows"; RunEvents prints the table
// there and then the closing brace. Keys are matched to the heading by position, so kKeys must
// keep the order in which ExtractHeading gives its pairs. Pairs beyond the sixth are dropped.
void PrintJsonHeading(const std::vector<std::pair<std::string, std::string>>& heading,
                      std::ostream& out) {
    static constexpr std::string_view kKeys[] = {"title",   "limiter",   "sha256",
                                                 "readout", "selection", "records"};
    out << "{";
    for (std::size_t k = 0; k < heading.size() && k < std::size(kKeys); ++k) {
        // The first pair carries the title in its caption; the others give their value, and their
        // captions are left out.
        out << (k ? ", " : "") << JsonString(kKeys[k]) << ": "
            << JsonString(k == 0 ? heading[k].first : heading[k].second);
    }
    out << ",\n\"rows\": ";
}

int RunEvents(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kEventsCommand, args, kOptions, 1, parsed, out, err)) {
        return *done;
    }
    const auto selection = ReadSelection(parsed, err);
    if (!selection) return kExitUsage;
    const std::string& path = parsed.positional[0];
    KeyImage image{};
    if (!LoadImageForCommand(path, image, err)) return kExitUsage;
    if (!parsed.Has("no-check") && !CheckKeyImage(image, err)) return kExitInvalidImage;
    const bool json = parsed.Has("json");
    // A choice that leaves the log whole is no extract, so it prints without the heading.
    const bool extract = !selection->Whole();

    // This way needs no read-out date, so ReadoutDateFor cannot make it fail.
    if (!json && !extract && !parsed.Has("years")) {
        // The event-log table as the window shows it.
        ReportTable table = MakeEventLogTable();
        RebuildEventLog(image, table);
        PrintTableText(table, out);
        return FinishOutput(out, err);
    }
    const auto readout = ReadoutDateFor(kEventsCommand, parsed, path, image, err);
    if (!readout) return kExitUsage;
    // One year for each record, indexed by record number. It is worked out over the whole log even
    // for an extract, since a record's year depends on the records after it.
    const std::vector<int> years = EventYears(image, *readout);

    if (extract) {
        const std::vector<std::uint32_t> chosen = SelectEvents(image, years, *selection);
        const auto heading = ExtractHeading(image, *readout, *selection, chosen.size());
        const ReportTable table = MakeDatedEventTable(image, years, chosen);
        if (json) {
            PrintJsonHeading(heading, out);
            PrintTableJson(table, out);
            out << "}\n";
        } else {
            for (const auto& [caption, value] : heading)
                out << caption << (value.empty() ? "" : " ") << value << "\n";
            out << "\n";
            PrintTableText(table, out);
        }
        return FinishOutput(out, err);
    }
    if (!json) {
        // MakeDatedEventTable takes a list of record numbers, so the whole log is asked for as 0,
        // 1, 2 and so on. --years matters only here: JSON and extracts carry the full date anyway.
        std::vector<std::uint32_t> all(EventCount(image));
        for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
        PrintTableText(MakeDatedEventTable(image, years, all), out);
        return FinishOutput(out, err);
    }

    // The rows go out as they are decoded, without a table: the same texts, and a full log
    // needs no string for each of its 60,005 cells.
    JsonRowsPrinter printer(out);
    // The cells are views, one more than the log's columns to hold the full date. They are set
    // anew for each record and printed before the next pass reuses `row` and `date`; keeping them
    // longer would show another record's text.
    std::array<std::string_view, kEventCols + 1> cells;
    for (std::size_t c = 0; c < kEventCols; ++c) cells[c] = kEventHeaders[c];
    cells[kEventCols] = kFullDateHeader;
    printer.Row(cells);
    const EventRowDecoder decoder(image);
    EventRow row;
    char date[16];
    for (std::uint32_t i = 0; i < EventCount(image); ++i) {
        decoder.Decode(i, row);
        for (std::size_t c = 0; c < kEventCols; ++c) cells[c] = row.Cell(c);
        cells[kEventCols] = FullDateCell(image, i, years[i], date);
        printer.OwnRow(cells);  // the decoder's own texts, clean by construction
    }
    printer.Finish();
    return FinishOutput(out, err);
}

}  // namespace

// RunEvents uses this constant before it is defined, through the extern declaration in Commands.h.
// That declaration also gives it external linkage, which a const at namespace scope lacks by
// itself and the table in Commands.cpp needs.
const Command kEventsCommand = {
    "events",
    "events IMAGE [--json] [--no-check] [--years] [--read-date YYYY-MM-DD] [--from T] [--to T] "
    "[--around T] [--minutes N] [--type overload|sensor|bypass|control|relay]",
    N_("Prints the event-log table of an image file: a header row, then one row per event record.\n"
       "  --json       the table as a JSON array of rows, each an array of cell texts, with the\n"
       "               record's full date (\"Полная дата\") after the ten columns\n"
       "  --no-check   decode the records of an image that fails the summary's validity check\n"
       "  --years      print the table with the full-date column\n"
       "  --read-date  the read-out's date, which gives the records their years: walking back\n"
       "               from the newest record, a month-day later than the next one's is the year\n"
       "               before; without it the key's reading date is taken on or before the\n"
       "               file's modification date\n"
       "  --from T, --to T   only the records from T, up to T (both taken in); T is YYYY-MM-DD\n"
       "               (the whole day) or YYYY-MM-DDTHH:MM[:SS]\n"
       "  --around T --minutes N   only the records within N minutes of T (30 without --minutes)\n"
       "  --type KIND  only overloads (100 % or more with a working sensor), sensor faults, "
       "bypass\n"
       "               (\"Блкр\"), control (\"Упр\") or relay (\"Защита\") records:\n"
       "               overload, sensor, bypass, control, relay, or several joined by commas\n"
       "A choice prints an extract: the limiter number, the whole image's SHA-256, the read-out's\n"
       "date and the choice, then the chosen records with their full dates (with --json an\n"
       "object with these and \"rows\").\n"
       "Exit status 1 when the image is not a valid key image (without --no-check)."),
    RunEvents,
};

}  // namespace keydec::cli
