#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "archive/Archive.h"
#include "archive/Fleet.h"
#include "archive/FleetPage.h"
#include "cli/ArchiveHook.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/PassportOptions.h"
#include "cli/TablePrint.h"
#include "image/ImageFile.h"
#include "platform/fs/Utf8Path.h"
#include "summary/SummaryTable.h"

namespace keydec::cli {

namespace {

namespace fs = std::filesystem;
using archive::Archive;

constexpr OptionSpec kJsonOption[] = {{"json", false}};
constexpr OptionSpec kReportOptions[] = {{"output", true, 'o'}};
constexpr OptionSpec kSetOptions[] = {{"crane", true}, kCraneGroupOption, kMechanismGroupOption};

std::string Utf8(const fs::path& path) { return keydec::fs::Utf8FromPath(path); }

Archive OpenArchive() { return Archive(archive::ArchiveRoot()); }

void ReportProblems(const std::vector<archive::Problem>& problems, std::ostream& err) {
    for (const auto& p : problems)
        err << "keydec archive: " << Utf8(p.path) << ": пропущен: " << p.reason << "\n";
}

// The identification number a command was given, in the summary's form; nothing, with the
// message, for anything else.
std::optional<std::string> LimiterIdArgument(const Command& command, const std::string& text,
                                             std::ostream& err) {
    if (auto id = archive::ParseLimiterId(text)) return id;
    err << "keydec " << command.name << ": '" << text
        << "' — не идентификационный номер ограничителя: нужны цифры, как в сводке "
           "(например 01473)\n";
    return std::nullopt;
}

bool NoRoot(const Archive& a, std::ostream& err) {
    if (!a.Root().empty()) return false;
    err << "keydec archive: "
        << Tr("no archive folder: set KEYDEC_ARCHIVE or {}", archive::HomeVariable()) << "\n";
    return true;
}

int RunAdd(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunList(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunHistory(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunDiff(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunReport(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunSet(std::span<const std::string> args, std::ostream& out, std::ostream& err);

const Command kAdd = {"archive add", "archive add FILE...",
                      N_("Stores image files (.512) in the archive, by their modification time.\n"
                         "A file that is not a valid key image, or that does not hold every block\n"
                         "its length word needs, is refused with the reason; the others are\n"
                         "stored. Exit status 1 when any was refused."),
                      RunAdd};
const Command kList = {
    "archive list", "archive list [--json]",
    N_("Prints a line per limiter of the archive: identification number, crane,\n"
       "read-outs, first and last, N and S of the last, the design life used\n"
       "where the passport groups are known, overloads since the read-out before. "
       "Damaged or foreign files are named on standard error\n"
       "and skipped.\n"
       "  --json  the table as a JSON array of rows"),
    RunList};
const Command kHistory = {
    "archive history", "archive history ID [--json]",
    N_("Prints every read-out of one limiter with its counters and their change\n"
       "since the read-out before, the new event records and the flags.\n"
       "  --json  the table as a JSON array of rows"),
    RunHistory};
const Command kDiff = {"archive diff", "archive diff A B",
                       N_("Compares two image files: the counters and their change, the flags,\n"
                          "and the event records of B that A does not have."),
                       RunDiff};
const Command kReport = {"archive report", "archive report -o FILE.htm",
                         N_("Writes the fleet page: one HTML page with a row per limiter."),
                         RunReport};
const Command kSet = {
    "archive set", "archive set ID [--crane TEXT] [--crane-group G] [--mechanism-group G]",
    N_("Keeps what is known of a limiter: the crane's name and number (at most 200\n"
       "characters), the passport groups. ID is the identification number as the summary\n"
       "shows it: digits, 1473 is 01473. Only the fields given change."),
    RunSet};

const Command* const kSubcommands[] = {&kAdd, &kList, &kHistory, &kDiff, &kReport, &kSet};

int RunAdd(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto parsed = ParseArgs(args, {}, error);
    if (parsed && parsed->help) {
        out << Tr("usage:") << " keydec " << kAdd.synopsis << "\n\n" << Tr(kAdd.help) << "\n";
        return FinishOutput(out, err);
    }
    if (!parsed || parsed->positional.empty()) {
        err << "keydec archive add: " << (parsed ? std::string(Tr("missing argument")) : error)
            << "\n"
            << Tr("usage:") << " keydec " << kAdd.synopsis << "\n";
        return kExitUsage;
    }
    const Archive a = OpenArchive();
    if (NoRoot(a, err)) return kExitOutput;
    int status = kExitOk;
    for (const std::string& file : parsed->positional) {
        KeyImage image{};
        std::size_t length = 0;
        if (const auto failure = LoadImageFile(keydec::fs::PathFromUtf8(file), image,
                                               files::ReadFrom::Anything, &length)) {
            err << "keydec: " << file << ": " << failure->message << " (" << Tr(failure->reason)
                << ")\n";
            status = std::max(status, kExitUsage);
            continue;
        }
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
        std::error_code ec;
        const auto written = fs::last_write_time(keydec::fs::PathFromUtf8(file), ec);
        const std::time_t when =
            ec ? std::time(nullptr)
               : std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
        const auto result = a.Store(image, when, TerminalWait(err));
        if (result.error) {
            err << "keydec archive add: " << file
                << ": не сохранен в архиве: " << result.error->what << ": " << result.error->reason
                << "\n";
            status = std::max(status, kExitOutput);
            continue;
        }
        out << file << ": "
            << (result.stored->added ? Tr("stored as {}", Utf8(result.stored->file))
                                     : Tr("already stored as {}", Utf8(result.stored->file)))
            << "\n";
    }
    return FinishOutput(out, err, status);
}

int RunList(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kList, args, kJsonOption, 0, parsed, out, err)) return *done;
    const archive::Listing listing = OpenArchive().Scan();
    ReportProblems(listing.problems, err);
    PrintTable(archive::ListTable(archive::Overview(listing, Today()), LocaleDecimalSeparator()),
               parsed.Has("json"), out);
    return FinishOutput(out, err);
}

int RunHistory(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kHistory, args, kJsonOption, 1, parsed, out, err))
        return *done;
    // "1473" is limiter 01473, as the summary writes it.
    const auto number = LimiterIdArgument(kHistory, parsed.positional[0], err);
    if (!number) return kExitUsage;
    const std::string& id = *number;
    std::vector<archive::Problem> problems;
    const auto limiter = OpenArchive().Find(id, &problems);
    ReportProblems(problems, err);
    if (!limiter) {
        err << "keydec archive history: " << Tr("no limiter '{}' in the archive", id) << "\n";
        return kExitUsage;
    }
    PrintTable(archive::HistoryTable(archive::History(*limiter), LocaleDecimalSeparator()),
               parsed.Has("json"), out);
    return FinishOutput(out, err);
}

int RunDiff(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kDiff, args, {}, 2, parsed, out, err)) return *done;
    KeyImage a{}, b{};
    if (!LoadImageForCommand(parsed.positional[0], a, err) ||
        !LoadImageForCommand(parsed.positional[1], b, err))
        return kExitUsage;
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
    archive::Flags flags;
    flags.counterDown = change.counterDown;
    flags.lengthDown = change.lengthDown;
    flags.saturated = archive::CounterSaturated(cb);
    for (const auto& f : archive::FlagTexts(flags)) out << Tr("Flag: {}", f) << "\n";
    out << "\n";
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

int RunReport(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kReport, args, kReportOptions, 0, parsed, out, err))
        return *done;
    const auto output = parsed.Value("output");
    if (!output || output->empty()) {
        err << "keydec archive report: " << Tr("-o is required") << "\n"
            << Tr("usage:") << " keydec " << kReport.synopsis << "\n";
        return kExitUsage;
    }
    const archive::Listing listing = OpenArchive().Scan();
    ReportProblems(listing.problems, err);
    std::ostringstream page;
    archive::WriteFleetPage(archive::Overview(listing, Today()), std::time(nullptr),
                            LocaleDecimalSeparator(), page);
    const std::string text = page.str();
    const fs::path target = keydec::fs::PathFromUtf8(*output);
    if (auto error = archive::WriteFileWhole(
            target, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) {
        err << "keydec: " << Utf8(target) << ": " << kCannotCreateFile << " (" << Tr(error->reason)
            << ")\n";
        return kExitOutput;
    }
    return kExitOk;
}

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
    if (crane) {
        if (auto bad = archive::CraneNameProblem(*crane)) {
            err << "keydec archive set: " << *bad << "\n";
            return kExitUsage;
        }
    }
    // Only the fields given change, on what the file holds under the lock. The file is read
    // only there: on Windows a reader outside the lock would keep the writer from replacing it.
    const auto change = [&](archive::LimiterInfo& info) {
        if (crane) info.crane = *crane;
        if (groups.crane) info.craneGroup = groups.crane->text;
        if (groups.mechanism) info.mechanismGroup = groups.mechanism->text;
    };
    if (auto error = a.UpdateInfo(id, change, TerminalWait(err))) {
        err << "keydec archive set: " << error->what << ": " << error->reason << "\n";
        // A damaged limiter.json is said, and left as it is.
        return error->badRecord ? kExitUsage : kExitOutput;
    }
    return kExitOk;
}

void PrintArchiveUsage(std::ostream& out) {
    out << Tr("usage:") << "\n";
    for (const Command* c : kSubcommands) out << "  keydec " << c->synopsis << "\n";
    out << "\n" << Tr(archive::kArchivePlaceHelp) << "\n";
}

int RunArchive(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        PrintArchiveUsage(err);
        return kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        PrintArchiveUsage(out);
        return FinishOutput(out, err);
    }
    for (const Command* c : kSubcommands) {
        if (c->name.substr(std::string_view("archive ").size()) == args[0])
            return c->run(args.subspan(1), out, err);
    }
    err << "keydec archive: " << Tr("unknown command '{}'", args[0]) << "\n";
    PrintArchiveUsage(err);
    return kExitUsage;
}

}  // namespace

archive::LockWait TerminalWait(std::ostream& err) {
    archive::LockWait wait;
    wait.onBusy = [&err, limit = wait.limit] {
        err << "keydec: архив занят другой программой, жду до " << limit.count() / 1000 << " с ..."
            << std::endl;
    };
    return wait;
}

void ArchiveDeviceRead(const KeyImage& image, std::ostream& err) {
    if (auto error = archive::StoreDeviceRead(image, TerminalWait(err))) {
        err << "keydec: образ не сохранен в архиве: " << error->what << ": " << error->reason
            << "\n";
    }
}

const Command kArchiveCommand = {
    "archive",
    "archive add|list|history|diff|report|set ...",
    N_("Keeps every read-out by limiter and shows what changed between them; see\n"
       "\"keydec archive --help\"."),
    RunArchive,
};

}  // namespace keydec::cli
