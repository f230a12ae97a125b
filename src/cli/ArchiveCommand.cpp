/*
 * Runs the subcommands of `keydec archive`: RunArchive matches the first argument against
 * kSubcommands and hands the rest to that entry's handler. A handler parses its arguments first,
 * then opens the archive if it needs one. Results go to `out` while messages and skipped files go
 * to `err`, so JSON on `out` stays parseable. The list and the fleet page share one path: a scan
 * of the archive plus the crane records, joined by CraneOverview. Commands that change a record
 * validate their options first and then pass a closure that is applied under the archive's lock;
 * TerminalWait announces the waiting.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "archive/Archive.h"
#include "archive/CraneLedger.h"
#include "archive/Fleet.h"
#include "archive/FleetPage.h"
#include "cli/ArchiveHook.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/PassportOptions.h"
#include "cli/TablePrint.h"
#include "image/ImageFile.h"
#include "platform/fs/Utf8Path.h"
#include "summary/ReadoutDate.h"
#include "summary/SummaryTable.h"

namespace keydec::cli {

namespace {

using archive::Archive;

// The second member tells whether the option takes a value: Has() asks for a bare switch such as
// --json, Value() fetches the text of the others.
constexpr OptionSpec kJsonOption[] = {{"json", false}};
// "crane" is a bare switch here, because the number is the positional argument, while in
// kSetOptions it carries a text. The two lists therefore cannot be merged.
constexpr OptionSpec kHistoryOptions[] = {{"json", false}, {"crane", false}};
// The two passport group entries are the ones kSetOptions uses too, so ReadPassportOptions can
// read them for both commands.
constexpr OptionSpec kCraneOptions[] = {
    {"name", true},          kCraneGroupOption,       kMechanismGroupOption,
    {"service-years", true}, {"commissioned", true},  {"attach", true},
    {"from", true},          {"detach", true},        {"prior-cycles", true},
    {"prior-hours", true},   {"prior-percent", true}, {"history-unknown", false},
    {"history-none", false}, {"json", false}};
// The third member is the short form: -o and --output fill the same value, read as "output".
constexpr OptionSpec kReportOptions[] = {{"output", true, 'o'}};
constexpr OptionSpec kSetOptions[] = {{"crane", true}, kCraneGroupOption, kMechanismGroupOption};

// Paths are turned to UTF-8 before they reach a stream, since the native form of a path differs
// between platforms.
std::string Utf8(const std::filesystem::path& path) { return fs::Utf8FromPath(path); }

// The root is looked up anew at each call, so a handler opens the archive once and keeps that
// object for its whole run.
Archive OpenArchive() { return Archive(archive::ArchiveRoot()); }

// Prints a line per problem and leaves the exit status alone: a skipped file does not make the
// command fail.
void ReportProblems(const std::vector<archive::Problem>& problems, std::ostream& err) {
    for (const auto& p : problems)
        err << "keydec archive: " << Utf8(p.path) << ": пропущен: " << p.reason << "\n";
}

// The identification number a command was given, in the summary's form; nothing, with the
// message, for anything else.
std::optional<std::string> LimiterIdArgument(const Command& command, const std::string& text,
                                             std::ostream& err) {
    // The returned text is the form the archive uses for lookups, not what was typed: "1473" comes
    // back as "01473". Callers must go on with this value and not with the argument.
    if (auto id = archive::ParseLimiterId(text)) return id;
    // The command's own name goes into the message, so `archive history` and `archive set` can
    // share this check.
    err << "keydec " << command.name << ": '" << text
        << "' — не идентификационный номер ограничителя: нужны цифры, как в сводке "
           "(например 01473)\n";
    return std::nullopt;
}

// True means there is no archive folder and the message is already printed, so the caller only has
// to return. RunAdd, RunSet and RunCrane ask before they touch the archive, RunCrane even when it
// merely prints a record.
bool NoRoot(const Archive& a, std::ostream& err) {
    if (!a.Root().empty()) return false;
    err << "keydec archive: "
        << Tr("no archive folder: set KEYDEC_ARCHIVE or {}", archive::HomeVariable()) << "\n";
    return true;
}

// Declared ahead because the two sides need each other: the Command tables below store these
// functions, and the functions read their own table for its name, usage and help.
int RunAdd(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunList(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunHistory(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunDiff(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunReport(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunSet(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunCrane(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// The name must begin with "archive " because RunArchive cuts off that prefix to compare the rest
// with what was typed. N_ only marks the help text for translation; Tr looks it up when it is
// printed.
const Command kAdd = {"archive add", "archive add FILE...",
                      N_("Stores image files (.512) in the archive, by their modification time.\n"
                         "A file that is not a valid key image, or that does not hold every block\n"
                         "its length word needs, is refused with the reason; the others are\n"
                         "stored. Exit status 1 when any was refused."),
                      RunAdd};
const Command kList = {
    "archive list", "archive list [--json]",
    N_("Prints a line per crane of the archive (a limiter that no crane record names is a\n"
       "crane of its own): crane number and name, its limiters, read-outs, first and last,\n"
       "N, S and Kp of the last, the design life used by the last key alone and by the crane\n"
       "over its whole life (summed across resets and replaced limiters, paced to the\n"
       "read-out), overloads since the read-out before, the verdict and the flags.\n"
       "Damaged or foreign files are named on standard error and skipped.\n"
       "  --json  the table as a JSON array of rows"),
    RunList};
const Command kHistory = {
    "archive history", "archive history ID [--crane] [--json]",
    N_("Prints every read-out of one limiter with its counters and their change\n"
       "since the read-out before, the new event records, what the crane's ledger counted\n"
       "for it and the crane's total so far, and the flags.\n"
       "  --crane  ID is a crane number: every read-out of every limiter of that crane\n"
       "  --json   the table as a JSON array of rows"),
    RunHistory};
const Command kDiff = {"archive diff", "archive diff A B",
                       N_("Compares two image files: the counters and their change, the flags,\n"
                          "and the event records of B that A does not have."),
                       RunDiff};
const Command kReport = {"archive report", "archive report -o FILE.htm",
                         N_("Writes the fleet page: one HTML page with a row per crane."),
                         RunReport};
const Command kSet = {
    "archive set", "archive set ID [--crane TEXT] [--crane-group G] [--mechanism-group G]",
    N_("Keeps what is known of a limiter: the crane's name and number (at most 200\n"
       "characters), the passport groups. ID is the identification number as the summary\n"
       "shows it: digits, 1473 is 01473. Only the fields given change."),
    RunSet};

const Command kCrane = {
    "archive crane",
    "archive crane NUMBER [--name TEXT] [--crane-group G] [--mechanism-group G]\n"
    "    [--service-years N] [--commissioned YYYY-MM-DD] [--attach ID [--from YYYY-MM-DD]]\n"
    "    [--detach ID] [--prior-cycles X --prior-hours Y | --prior-percent P |\n"
    "    --history-unknown | --history-none] [--json]",
    N_("Keeps a crane record: the crane's registration or factory number (at most 40\n"
       "characters), its name, passport groups, design service life and commissioning date,\n"
       "and the limiters that served it, each from a date. The crane's design life used is\n"
       "summed over the read-outs of those limiters. Without options it prints the record.\n"
       "  --attach ID        the limiter ID serves the crane from --from (default: the\n"
       "                     commissioning date, else from the first read-out on)\n"
       "  --detach ID        the limiter no longer belongs to the crane record\n"
       "  --prior-cycles X, --prior-hours Y\n"
       "                     duty before the first read-out: equivalent full-load cycles of\n"
       "                     the crane, full-load hours of the mechanism\n"
       "  --prior-percent P  duty before the first read-out as a share of the design life\n"
       "  --history-unknown  the history before the first read-out is unknown: the recorded\n"
       "                     duty is multiplied by 1.5 (ISO 12482)\n"
       "  --history-none     nothing before the first read-out is counted\n"
       "Only the fields given change, under the lock of the crane folder."),
    RunCrane};

// Both the dispatcher and the usage text walk this array, so a new subcommand becomes callable and
// listed by being added here. The order is the order of the usage lines.
const Command* const kSubcommands[] = {&kAdd, &kList, &kHistory, &kDiff, &kReport, &kSet, &kCrane};

// Parses its arguments itself, unlike the other handlers, which give ParseCommandArgs a fixed
// number of positionals: this command takes one file or more. Files are handled one at a time, and
// a refused one does not stop those after it.
int RunAdd(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto parsed = ParseArgs(args, {}, error);
    // Asked before the test for missing files, so that `archive add --help` prints the help
    // instead of a complaint.
    if (parsed && parsed->help) {
        out << Tr("usage:") << " keydec " << kAdd.synopsis << "\n\n" << Tr(kAdd.help) << "\n";
        return FinishOutput(out, err);
    }
    // Two failures meet here: without a parse result `error` holds the reason, and with one the
    // file list is empty.
    if (!parsed || parsed->positional.empty()) {
        err << "keydec archive add: " << (parsed ? std::string(Tr("missing argument")) : error)
            << "\n"
            << Tr("usage:") << " keydec " << kAdd.synopsis << "\n";
        return kExitUsage;
    }
    const Archive a = OpenArchive();
    if (NoRoot(a, err)) return kExitOutput;
    // Keeps the highest code met so far, so a later success cannot hide an earlier refusal. With
    // one file refused and two stored, the refusal's code is what the command ends with.
    int status = kExitOk;
    for (const std::string& file : parsed->positional) {
        // Image and length start afresh for each file, so nothing of the file before can show
        // through a shorter one.
        KeyImage image{};
        std::size_t length = 0;
        if (const auto failure =
                LoadImageFile(fs::PathFromUtf8(file), image, fs::ReadFrom::Anything, &length)) {
            err << "keydec: " << file << ": " << failure->what << " (" << Tr(failure->reason)
                << ")\n";
            status = std::max(status, kExitUsage);
            continue;
        }
        // The validity check comes before NeededBytes, which works from the length word inside the
        // image: that word means something only in a valid image.
        if (!PassesValidityCheck(image)) {
            err << "keydec archive add: " << file << ": " << kInvalidFile << "\n";
            status = std::max(status, kExitInvalidImage);
            continue;
        }
        // The archive is the fleet's record: a cut-off file would read as records of 0xFF.
        if (const std::size_t needed = archive::NeededBytes(image); length < needed) {
            err << "keydec archive add: " << file << ": образ неполный: " << length
                << " байт, а журналу из " << LengthWord(image) << " записей нужно " << needed
                << " байт; в архив не сохранен\n";
            status = std::max(status, kExitInvalidImage);
            continue;
        }
        // With an error_code the call does not throw, so a file whose time cannot be read falls
        // back to the present moment instead of ending the run. Otherwise the file clock's time is
        // converted to the system clock first, because the two may count from different epochs.
        std::error_code ec;
        const auto written = std::filesystem::last_write_time(fs::PathFromUtf8(file), ec);
        const std::time_t when =
            ec ? std::time(nullptr)
               : std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
        // The result carries either an error or a stored entry, so `stored` may be read only once
        // the error has been ruled out.
        const auto result = a.Store(image, when, TerminalWait(err));
        if (result.error) {
            err << "keydec archive add: " << file
                << ": не сохранен в архиве: " << result.error->what << ": " << result.error->reason
                << "\n";
            status = std::max(status, kExitOutput);
            continue;
        }
        // An image the archive already holds counts as success: the line names the existing file
        // and the status is not raised, so the same files can be added again.
        out << file << ": "
            << (result.stored->added ? Tr("stored as {}", Utf8(result.stored->file))
                                     : Tr("already stored as {}", Utf8(result.stored->file)))
            << "\n";
    }
    return FinishOutput(out, err, status);
}

// Reads the archive and the crane records without taking a lock here, then builds the rows in
// CraneOverview. RunReport feeds its page from the same call, so the table and the page rest on
// the same rows.
int RunList(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    // A value in `done` is the exit code of a command that ended while parsing; an empty one means
    // `parsed` is filled and the work can start.
    if (auto done = ParseCommandArgs(kList, args, kJsonOption, 0, parsed, out, err)) return *done;
    const Archive a = OpenArchive();
    const archive::Listing listing = a.Scan();
    ReportProblems(listing.problems, err);
    // A second list, since the scan's problems are already printed from the listing; adding to
    // those would name them twice.
    std::vector<archive::Problem> problems;
    const auto cranes = archive::CraneBook(a.Root()).LoadAll(problems);
    ReportProblems(problems, err);
    // The same separator goes to the overview and to the table, because both of them format
    // numbers.
    const std::string sep = LocaleDecimalSeparator();
    PrintTable(archive::CraneListTable(archive::CraneOverview(listing, cranes, sep), sep),
               parsed.Has("json"), out);
    return FinishOutput(out, err);
}

// Works in two steps: it picks a ledger and the limiters to show, either from a crane number or
// from one limiter, then joins the ledger with the limiters' history entries by file path. A
// limiter without a ledger still gets a table, only without the crane's totals.
int RunHistory(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kHistory, args, kHistoryOptions, 1, parsed, out, err))
        return *done;
    const Archive a = OpenArchive();
    std::vector<archive::Problem> problems;
    std::optional<archive::Ledger> ledger;
    std::vector<archive::Limiter> limiters;
    if (parsed.Has("crane")) {
        const std::string& number = parsed.positional[0];
        // Problems are printed before the ledger is tested, so a damaged record is named ahead of
        // the message that the crane was not found.
        ledger = archive::LedgerForCrane(a, number, problems);
        ReportProblems(problems, err);
        if (!ledger) {
            err << "keydec archive history: в архиве нет крана '" << number << "'\n";
            return kExitUsage;
        }
        // The ledger names the limiters by number; their read-outs are loaded here one limiter at
        // a time. A number the archive has no limiter for is passed over.
        for (const auto& id : ledger->limiters) {
            std::vector<archive::Problem> ignored;  // named above already
            if (auto l = a.Find(id, &ignored)) limiters.push_back(std::move(*l));
        }
    } else {
        // "1473" is limiter 01473, as the summary writes it.
        const auto number = LimiterIdArgument(kHistory, parsed.positional[0], err);
        if (!number) return kExitUsage;
        auto limiter = a.Find(*number, &problems);
        ReportProblems(problems, err);
        if (!limiter) {
            err << "keydec archive history: " << Tr("no limiter '{}' in the archive", *number)
                << "\n";
            return kExitUsage;
        }
        std::vector<archive::Problem> ignored;
        // Finding the crane takes the whole archive, not just this limiter: ledgers are built from
        // the full listing together with the crane records.
        const auto listing = a.Scan();
        const auto cranes = archive::CraneBook(a.Root()).LoadAll(ignored);
        // The crane that took the limiter's last read-out, with the totals of its ledger.
        for (auto& l : archive::BuildLedgers(listing, cranes)) {
            // The file path identifies a read-out in both the ledger and the limiter. If a limiter
            // moved from crane A to crane B, its last read-out is a step of B's ledger, so B is
            // chosen.
            if (std::any_of(l.steps.begin(), l.steps.end(), [&](const archive::LedgerStep& s) {
                    return s.readout.path == limiter->readouts.back().path;
                }))
                ledger = std::move(l);
        }
        // Must stay after the search above, which still reads the limiter's last read-out; the
        // move empties it.
        limiters.push_back(std::move(*limiter));
    }
    // Keyed by path so that the table can find the entry belonging to a ledger step. The key is
    // copied before the entry is moved in, because a pair builds its first member first. A path
    // met twice keeps its first entry.
    std::map<std::filesystem::path, archive::HistoryEntry> entries;
    for (const auto& l : limiters)
        for (auto& e : archive::History(l)) entries.emplace(e.readout.path, std::move(e));
    const std::string sep = LocaleDecimalSeparator();
    // Reached only for a single limiter, since a crane without a ledger has returned above. The
    // map hands out its entries in path order, and that is the order of the rows.
    if (!ledger) {
        std::vector<archive::HistoryEntry> plain;
        for (auto& [path, e] : entries) plain.push_back(e);
        PrintTable(archive::HistoryTable(plain, sep), parsed.Has("json"), out);
    } else {
        PrintTable(archive::LedgerHistoryTable(*ledger, entries, sep), parsed.Has("json"), out);
    }
    return FinishOutput(out, err);
}

// Compares two files given by path and does not open the archive. The order matters: A is the
// earlier state and B the later, so changes and new records are B's against A. Files of different
// limiters are pointed out but still compared.
int RunDiff(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kDiff, args, {}, 2, parsed, out, err)) return *done;
    KeyImage a{}, b{};
    // The second file is not loaded when the first one fails, so one message appears at a time.
    if (!LoadImageForCommand(parsed.positional[0], a, err) ||
        !LoadImageForCommand(parsed.positional[1], b, err))
        return kExitUsage;
    // The loop runs over addresses so that the failing image can be traced back to its argument:
    // position 0 for A, 1 for B.
    for (const auto* image : {&a, &b}) {
        if (!PassesValidityCheck(*image)) {
            err << "keydec archive diff: " << parsed.positional[image == &a ? 0 : 1] << ": "
                << kInvalidFile << "\n";
            return kExitInvalidImage;
        }
    }
    const std::string sep = LocaleDecimalSeparator();
    const archive::Counters ca = archive::ReadCounters(a);
    const archive::Counters cb = archive::ReadCounters(b);
    const archive::Change change = archive::Compare(a, b);
    const std::string idA = archive::LimiterId(a), idB = archive::LimiterId(b);
    if (idA != idB) out << Tr("Different limiters: {} and {}", idA, idB) << "\n";
    PrintTableText(archive::DiffTable(ca, cb, sep), out);
    // Saturation is judged on B alone, being a state of the later counters; the two "down" flags
    // come from the comparison and need both images.
    archive::Flags flags;
    flags.counterDown = change.counterDown;
    flags.lengthDown = change.lengthDown;
    flags.saturated = archive::CounterSaturated(cb);
    for (const auto& f : archive::FlagTexts(flags)) out << Tr("Flag: {}", f) << "\n";
    out << "\n";
    // The case with no shared record is tested first: without a common record there is no point
    // from which B's records could be called new. Of the other two, overwriting is asked next, and
    // the plain count remains for logs that simply grew.
    if (change.events.nothingShared)
        out << Tr("No record of B's log is in A's: none counted as new") << "\n";
    else if (change.events.overwritten)
        out << Tr("Log overwritten: B's {} records after those it shares with A",
                  std::to_string(change.events.count))
            << "\n";
    else
        out << Tr("New records: {}", std::to_string(change.events.count)) << "\n";
    out << Tr("Overloads: {}", std::to_string(change.overloads)) << "\n";
    if (change.events.count > 0) PrintTableText(archive::NewEventTable(b, change.events), out);
    return FinishOutput(out, err);
}

// Builds the fleet page in memory and writes it in one go, so the target is not touched until the
// page is complete. Success prints nothing.
int RunReport(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kReport, args, kReportOptions, 0, parsed, out, err))
        return *done;
    const auto output = parsed.Value("output");
    // An empty name, as from `-o ""`, is treated like a missing option.
    if (!output || output->empty()) {
        err << "keydec archive report: " << Tr("-o is required") << "\n"
            << Tr("usage:") << " keydec " << kReport.synopsis << "\n";
        return kExitUsage;
    }
    const Archive a = OpenArchive();
    const archive::Listing listing = a.Scan();
    ReportProblems(listing.problems, err);
    std::vector<archive::Problem> problems;
    const auto cranes = archive::CraneBook(a.Root()).LoadAll(problems);
    ReportProblems(problems, err);
    const std::string sep = LocaleDecimalSeparator();
    std::ostringstream page;
    archive::WriteFleetPage(archive::CraneOverview(listing, cranes, sep), std::time(nullptr), sep,
                            page);
    // The text must live until the write is done, because the byte span below only points into it.
    const std::string text = page.str();
    const std::filesystem::path target = fs::PathFromUtf8(*output);
    if (auto error = archive::WriteFileWhole(
            target, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) {
        err << "keydec: " << Utf8(target) << ": " << kCannotCreateFile << " (" << Tr(error->reason)
            << ")\n";
        return kExitOutput;
    }
    return kExitOk;
}

// Checks the number, the groups and the crane name before asking for the lock, so a refused
// argument changes nothing and keeps no other program waiting.
int RunSet(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kSet, args, kSetOptions, 1, parsed, out, err)) return *done;
    const Archive a = OpenArchive();
    if (NoRoot(a, err)) return kExitOutput;
    const auto number = LimiterIdArgument(kSet, parsed.positional[0], err);
    if (!number) return kExitUsage;
    const std::string& id = *number;
    PassportOptions groups;
    if (auto done = ReadPassportOptions(kSet, parsed, groups, err)) return *done;
    const auto crane = parsed.Value("crane");
    // An option that was not given stays an empty optional, which the closure below reads as "keep
    // what the record holds".
    if (crane) {
        if (auto bad = archive::CraneNameProblem(*crane)) {
            err << "keydec archive set: " << *bad << "\n";
            return kExitUsage;
        }
    }
    // Only the fields given change, on what the file holds under the lock. The file is read
    // only there: on Windows a reader outside the lock would keep the writer from replacing it.
    const auto change = [&](archive::LimiterInfo& info) {
        // The closure refers to this function's locals and is only valid during the UpdateInfo
        // call.
        if (crane) info.crane = *crane;
        if (groups.crane) info.craneGroup = groups.crane->text;
        if (groups.mechanism) info.mechanismGroup = groups.mechanism->text;
    };
    // badRecord separates a record that cannot be understood from other failures to update it, and
    // the two get different exit codes.
    if (auto error = a.UpdateInfo(id, change, TerminalWait(err))) {
        err << "keydec archive set: " << error->what << ": " << error->reason << "\n";
        // A damaged limiter.json is said, and left as it is.
        return error->badRecord ? kExitUsage : kExitOutput;
    }
    return kExitOk;
}

// A number an option gives: not negative, finite, in the program's own notation (a point).
std::optional<double> NonNegative(const std::string& text) {
    // from_chars ignores the locale and has to consume the whole text: "1.5" passes, while "1,5"
    // stops at the comma and is refused, as is an empty text. Writing !(v >= 0) also catches NaN,
    // for which v < 0 would be false, and the upper bound shuts out infinity.
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !(v >= 0) || v > 1e12)
        return std::nullopt;
    return v;
}

// Lays the record out as two columns, name and value; the first index of SetCell is the column,
// the second the row.
void PrintCrane(const archive::CraneRecord& r, bool json, std::ostream& out) {
    ReportTable t(2, 10, 1);
    std::string limiters;
    // Joined as "01473 с 2020-03-01, 02010 с 2021-05-01": the comma is put before an entry, and
    // only when something already stands in front of it.
    for (const auto& l : r.limiters)
        limiters += (limiters.empty() ? "" : ", ") + l.id + " с " + IsoDateText(l.from);
    std::string prior;
    // Only Given has numbers to show. Cycles and hours may both be present and are then joined by
    // a comma; with hours alone the text starts with them and no stray comma.
    switch (r.prior) {
        case archive::PriorDuty::NotStated:
            prior = "не указана";
            break;
        case archive::PriorDuty::Unknown:
            prior = "история неизвестна: наработка × 1.5 (ISO 12482)";
            break;
        case archive::PriorDuty::Given:
            if (r.priorCycles)
                prior += archive::PlainNumber(*r.priorCycles, 1, ".") + " экв. циклов";
            if (r.priorHours)
                prior += (prior.empty() ? "" : ", ") + archive::PlainNumber(*r.priorHours, 1, ".") +
                         " ч";
            if (r.priorPercent)
                prior += (prior.empty() ? "" : ", ") +
                         archive::PlainNumber(*r.priorPercent, 1, ".") + " % ресурса";
            break;
    }
    // The first pair holds the column headings. A value that is not set becomes an empty text, so
    // its row remains and the table keeps its shape.
    const std::pair<const char*, std::string> rows[] = {
        {"Поле", "Значение"},
        {"Кран №", r.number},
        {"Кран", r.name},
        {"Группа крана по паспорту", r.craneGroup},
        {"Группа механизма по паспорту", r.mechanismGroup},
        {"Срок службы, лет", r.serviceYears ? std::to_string(*r.serviceYears) : ""},
        {"Ввод в эксплуатацию", r.commissioned ? IsoDateText(*r.commissioned) : ""},
        {"Ограничители", limiters},
        {"Наработка до первого считывания", prior},
        {"Файл", ""},
    };
    for (std::size_t i = 0; i < 9; ++i) {
        t.SetCell(0, i, rows[i].first);
        t.SetCell(1, i, rows[i].second);
    }
    t.SetRowCount(9);
    PrintTable(t, json, out);
}

// Goes through three stages: read and check the options, apply them in one locked update if there
// are any, then load the record and print it. A bad option returns before the update, so a command
// is applied as a whole or not at all.
int RunCrane(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kCrane, args, kCraneOptions, 1, parsed, out, err))
        return *done;
    const Archive a = OpenArchive();
    if (NoRoot(a, err)) return kExitOutput;
    const std::string number = parsed.positional[0];
    // Prints the reason and yields the usage code, so that a check can refuse with a single
    // return.
    const auto fail = [&](const std::string& why) {
        err << "keydec archive crane: " << why << "\n";
        return kExitUsage;
    };
    if (auto bad = archive::CraneNumberProblem(number)) return fail(*bad);
    PassportOptions groups;
    if (auto done = ReadPassportOptions(kCrane, parsed, groups, err)) return *done;
    const auto name = parsed.Value("name");
    if (name)
        if (auto bad = archive::CraneNameProblem(*name)) return fail(*bad);
    // Parsed as a decimal and then held to a whole number: "25" and "25.0" give 25, while "12.5"
    // fails because its floor is 12. The range is tested before the cast, so the value fits an
    // int.
    std::optional<int> years;
    if (auto v = parsed.Value("service-years")) {
        const auto n = NonNegative(*v);
        if (!n || *n != std::floor(*n) || *n < 1 || *n > archive::kMaxServiceYears)
            return fail("--service-years '" + *v + "' — не число лет от 1 до " +
                        std::to_string(archive::kMaxServiceYears));
        years = static_cast<int>(*n);
    }
    // Returns true for an absent option too and leaves the date unset; false means a text was
    // given that is no date.
    const auto date = [&](const char* option, std::optional<Date>& to) -> bool {
        const auto v = parsed.Value(option);
        if (!v) return true;
        to = ParseIsoDate(*v);
        return to.has_value();
    };
    std::optional<Date> commissioned, from;
    if (!date("commissioned", commissioned))
        return fail("--commissioned — не дата: нужна ГГГГ-ММ-ДД");
    if (!date("from", from)) return fail("--from — не дата: нужна ГГГГ-ММ-ДД");
    std::optional<std::string> attach, detach;
    if (auto v = parsed.Value("attach")) {
        attach = archive::ParseLimiterId(*v);
        if (!attach) return fail("--attach '" + *v + "' — не идентификационный номер ограничителя");
    }
    // A start date belongs to an attachment; alone it would have nothing to apply to, so it is
    // refused rather than ignored.
    if (from && !attach) return fail("--from относится к --attach");
    if (auto v = parsed.Value("detach")) {
        detach = archive::ParseLimiterId(*v);
        if (!detach) return fail("--detach '" + *v + "' — не идентификационный номер ограничителя");
    }
    std::optional<double> priorCycles, priorHours, priorPercent;
    // The pairs hold pointers, so although the loop copies them, the parsed number lands in the
    // variables above.
    for (auto [option, value] :
         {std::pair{"prior-cycles", &priorCycles}, std::pair{"prior-hours", &priorHours},
          std::pair{"prior-percent", &priorPercent}}) {
        if (auto v = parsed.Value(option)) {
            *value = NonNegative(*v);
            if (!*value) return fail("--" + std::string(option) + " '" + *v + "' — не число");
        }
    }
    const bool unknown = parsed.Has("history-unknown");
    const bool none = parsed.Has("history-none");
    // Tests whether the options were given, not their size: `--prior-hours 0` counts as a stated
    // duty.
    const bool given = priorCycles || priorHours || priorPercent;
    // Cycles and hours together count as one statement, so `--prior-cycles 5000 --prior-hours 300`
    // sums to 1 and passes; adding --history-unknown makes 2 and is refused.
    if (int(unknown) + int(none) + int(given) > 1)
        return fail(
            "укажите что-то одно: наработку до первого считывания, --history-unknown "
            "или --history-none");
    // A percentage already states the duty as a share of the design life, so it cannot stand
    // beside the absolute figures.
    if (priorPercent && (priorCycles || priorHours))
        return fail("--prior-percent не вместе с --prior-cycles и --prior-hours");
    // False when the number stands alone or only with --json: the command then just prints,
    // without an update or its lock. A new option that alters the record must be added here, or it
    // would have no effect when used alone.
    const bool changes = name || groups.crane || groups.mechanism || years || commissioned ||
                         attach || detach || unknown || none || given;
    const archive::CraneBook book(a.Root());
    if (changes) {
        const auto change = [&](archive::CraneRecord& r) {
            // The order inside the closure matters: the commissioning date is set before the
            // attachment reads it, and detaching comes before attaching.
            if (name) r.name = *name;
            if (groups.crane) r.craneGroup = groups.crane->text;
            if (groups.mechanism) r.mechanismGroup = groups.mechanism->text;
            if (years) r.serviceYears = years;
            if (commissioned) r.commissioned = commissioned;
            if (detach) std::erase_if(r.limiters, [&](const auto& l) { return l.id == *detach; });
            if (attach) {
                // Serving from the first day a key can carry: every read-out of it counts.
                const Date start = from ? *from : r.commissioned.value_or(Date{2000, 1, 1});
                // The old entry goes first, so a limiter appears once in the record and attaching
                // it again replaces its start date. With `--commissioned 2015-06-01 --attach 1473`
                // and no --from, limiter 01473 is entered from 2015-06-01.
                std::erase_if(r.limiters, [&](const auto& l) { return l.id == *attach; });
                r.limiters.push_back({*attach, start});
            }
            // --history-none returns the record to NotStated. The figures are cleared as well, so
            // none outlive the statement they belonged to.
            if (unknown || none) {
                r.prior = unknown ? archive::PriorDuty::Unknown : archive::PriorDuty::NotStated;
                r.priorCycles = r.priorHours = r.priorPercent = std::nullopt;
            }
            // The three figures are written together: a new statement replaces the earlier one
            // whole, so a percentage kept before disappears when cycles are given now.
            if (given) {
                r.prior = archive::PriorDuty::Given;
                r.priorCycles = priorCycles;
                r.priorHours = priorHours;
                r.priorPercent = priorPercent;
            }
        };
        if (auto error = book.Update(number, change, TerminalWait(err))) {
            err << "keydec archive crane: " << error->what << ": " << error->reason << "\n";
            return error->badRecord ? kExitUsage : kExitOutput;
        }
    }
    // Loaded again after the update, so what is printed is what the archive holds and not what was
    // asked for. A record that cannot be read sets `problem`; one that does not exist leaves both
    // empty.
    std::optional<archive::Problem> problem;
    const auto record = book.Load(number, &problem);
    if (problem) {
        err << "keydec archive crane: " << Utf8(problem->path) << ": " << problem->reason << "\n";
        return kExitUsage;
    }
    if (!record) {
        err << "keydec archive crane: в архиве нет крана '" << number << "'\n";
        return kExitUsage;
    }
    PrintCrane(*record, parsed.Has("json"), out);
    return FinishOutput(out, err);
}

// The caller picks the stream: `out` when help was asked for, `err` when the command was used
// wrongly.
void PrintArchiveUsage(std::ostream& out) {
    out << Tr("usage:") << "\n";
    for (const Command* c : kSubcommands) out << "  keydec " << c->synopsis << "\n";
    out << "\n" << Tr(archive::kArchivePlaceHelp) << "\n";
}

// Options before a subcommand are not parsed, apart from the two help spellings; the first
// argument is otherwise taken as the subcommand.
int RunArchive(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        PrintArchiveUsage(err);
        return kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        PrintArchiveUsage(out);
        return FinishOutput(out, err);
    }
    // The prefix cut is 8 characters, so "archive add" is compared as "add". The handler receives
    // the arguments after that word.
    for (const Command* c : kSubcommands) {
        if (c->name.substr(std::string_view("archive ").size()) == args[0])
            return c->run(args.subspan(1), out, err);
    }
    err << "keydec archive: " << Tr("unknown command '{}'", args[0]) << "\n";
    PrintArchiveUsage(err);
    return kExitUsage;
}

}  // namespace

// The callback holds `err` by reference, so the stream must outlive the wait. The limit is copied
// into it, because `wait` itself is a local that is returned. The limit is counted in milliseconds
// and shown in seconds, 5000 as 5, and std::endl flushes so the notice is visible before the
// waiting starts.
archive::LockWait TerminalWait(std::ostream& err) {
    archive::LockWait wait;
    wait.onBusy = [&err, limit = wait.limit] {
        err << "keydec: архив занят другой программой, жду до " << limit.count() / 1000 << " с ..."
            << std::endl;
    };
    return wait;
}

// Returns nothing, so a failed store cannot change the outcome of the read it follows.
void ArchiveDeviceRead(const KeyImage& image, std::ostream& err) {
    if (auto error = archive::StoreDeviceRead(image, TerminalWait(err))) {
        err << "keydec: образ не сохранен в архиве: " << error->what << ": " << error->reason
            << "\n";
    }
}

const Command kArchiveCommand = {
    "archive",
    "archive add|list|history|diff|report|set|crane ...",
    N_("Keeps every read-out by limiter and shows what changed between them; see\n"
       "\"keydec archive --help\"."),
    RunArchive,
};

}  // namespace keydec::cli
