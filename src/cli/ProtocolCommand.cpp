/*
 * Builds the inspection protocol of one key image and writes it to a file. The image yields a
 * checked summary table and an event log; these, the passport groups and the read-out date are
 * gathered in one ProtocolSource, which SaveProtocol renders. With --archive the crane's stored
 * record fills in what the command line left out and adds the totals over its read-outs. The
 * output file is touched last, so a failure in an earlier step leaves it as it was.
 */
#include "archive/CraneLedger.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/PassportOptions.h"
#include "cli/ReadoutOption.h"
#include "eventlog/EventLog.h"
#include "inspection/Protocol.h"
#include "platform/fs/Utf8Path.h"
#include "report/ReportFile.h"
#include "summary/SummaryTable.h"

namespace keydec::cli {

namespace {

// The flag after the name says whether the option takes a value. The shared specs are reused so
// that the names accepted here are those the option readers look up.
constexpr OptionSpec kOptions[] = {
    {"output", true, 'o'}, {"crane", true}, {"signature", true}, kCraneGroupOption,
    kMechanismGroupOption, kReadDateOption, {"archive", false}};

int RunProtocol(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kProtocolCommand, args, kOptions, 1, parsed, out, err)) {
        return *done;
    }
    const auto output = parsed.Value("output");
    if (!output || output->empty()) {
        err << "keydec protocol: " << Tr("missing {}", "-o FILE") << "\n"
            << Tr("usage:") << " keydec " << kProtocolCommand.synopsis << "\n";
        return kExitUsage;
    }
    PassportOptions groups;
    // Done before the image is loaded, so a bad group is reported without reading any file.
    if (auto done = ReadPassportOptions(kProtocolCommand, parsed, groups, err)) return *done;

    KeyImage image{};
    if (!LoadImageForCommand(parsed.positional[0], image, err)) return kExitUsage;
    // Date and separator are taken once and used for both the summary and the protocol, so a run
    // across midnight cannot mix two dates.
    const Date today = Today();
    const std::string separator = LocaleDecimalSeparator();
    auto checked = CheckedSummary(image, parsed, today, separator, err);
    if (!checked) return kExitInvalidImage;
    ReportTable& summary = *checked;
    ReportTable events = MakeEventLogTable();
    RebuildEventLog(image, events);

    // Settled before the archive is consulted: a read-out date that cannot be had ends the run
    // with the usage status.
    const auto readout = ReadoutDateFor(kProtocolCommand, parsed, parsed.positional[0], image, err);
    if (!readout) return kExitUsage;
    ProtocolSource source{image, summary,   events,  groups.crane,        groups.mechanism,
                          today, separator, readout, parsed.positional[0]};
    if (parsed.Has("archive")) {
        const archive::Archive a(archive::ArchiveRoot());
        std::vector<archive::Problem> problems;
        // Starts as false and is handed to LedgerForImage by address; its value ends up in
        // imageStored below.
        bool stored = false;
        auto ledger = archive::LedgerForImage(a, image, problems, &stored);
        // Problems met in the archive are only reported, and the run goes on with what could be
        // read. Having no ledger at all does end it, with no protocol written.
        for (const auto& p : problems)
            err << "keydec protocol: " << fs::Utf8FromPath(p.path) << ": пропущен: " << p.reason
                << "\n";
        if (!ledger) {
            err << "keydec protocol: в архиве нет считываний ограничителя "
                << archive::LimiterId(image) << "\n";
            return kExitUsage;
        }
        // The groups given here are the passport's; else the crane's record gives them.
        if (groups.crane) ledger->record.craneGroup = groups.crane->text;
        // Both record fields are overridden before TotalsOf reads the ledger, so the totals are
        // made with the same groups as the rest of the protocol. The change is made to the ledger
        // held here.
        if (groups.mechanism) ledger->record.mechanismGroup = groups.mechanism->text;
        // The record is asked only for a group the command line did not give. A stored text that
        // does not parse leaves the group unset without a message, unlike a bad option, which has
        // already ended the run.
        if (!source.craneGroup)
            source.craneGroup = ParsePassportGroup(LifeSubject::Crane, ledger->record.craneGroup);
        if (!source.mechanismGroup)
            source.mechanismGroup =
                ParsePassportGroup(LifeSubject::Mechanism, ledger->record.mechanismGroup);
        // --crane wins over the archive's name, and an empty name in the record leaves the summary
        // cell as it is.
        if (!parsed.Value("crane") && !ledger->record.name.empty())
            summary.SetCell(1, kCraneRow, ledger->record.name);
        source.serviceYears = ledger->record.serviceYears;
        source.crane = archive::TotalsOf(*ledger, separator);
        // Set after the assignment above, which replaces the whole value and would discard an
        // earlier setting.
        source.crane->imageStored = stored;
    }
    // The input image is named in notOver because -o may be given the same path. The callback does
    // the rendering into the stream it is handed; a returned failure becomes kExitOutput with its
    // reason in the message.
    if (const auto failure = WriteReportFile(
            fs::PathFromUtf8(*output), [&](std::ostream& file) { SaveProtocol(source, file); },
            {.notOver = {fs::PathFromUtf8(parsed.positional[0])}})) {
        err << "keydec: " << *output << ": " << Tr("cannot write the protocol") << " ("
            << Tr(failure->reason) << ")\n";
        return kExitOutput;
    }
    return kExitOk;
}

}  // namespace

// The exit statuses and summary row numbers in the help are literal text, so a change to the
// constants or the table layout has to be repeated here. The synopsis also appears in the general
// usage and after a missing -o.
const Command kProtocolCommand = {
    "protocol",
    "protocol IMAGE -o FILE.htm [--crane TEXT] [--signature TEXT] [--crane-group G] "
    "[--mechanism-group G] [--read-date YYYY-MM-DD] [--archive]",
    N_("Writes the inspection protocol of an image file: one HTML document (UTF-8, no outside\n"
       "files, charts drawn inline) laid out for A4 portrait, to print or save as PDF from a\n"
       "browser. It holds the identification, the whole summary table, the classification beside\n"
       "the passport groups, the design life used with its verdict, the cycles and load hours per\n"
       "load band, the event statistics with the lists of overloads, sensor faults, bypass and\n"
       "control events (each bounded, with the command that lists it whole), the plausibility\n"
       "check's remarks, and a signature block; every printed page is numbered and names the\n"
       "limiter and the image's hash.\n"
       "The file is written whole or not at all, as by export.\n"
       "  -o, --output FILE        where to write it (taken as given)\n"
       "  --crane TEXT             the crane name and number (summary row 0)\n"
       "  --signature TEXT         the signature (summary row 33)\n"
       "  --crane-group G          the crane's passport group: A1-A8, 1K-8K or a pair C4/Q2\n"
       "  --mechanism-group G      the mechanism's passport group: M1-M8 or a pair T5/L2\n"
       "  --read-date YYYY-MM-DD   the read-out's date (else its year is the latest that puts\n"
       "                           the key's reading date on or before the file's modification\n"
       "                           date): the events take their years from it, and the pace of\n"
       "                           the life used ends there\n"
       "  --archive                also the crane's whole life from the archive: every read-out\n"
       "                           of the crane the image's limiter served, its passport groups\n"
       "                           and name where none are given\n"
       "Without a passport group the design life used is left out. Exit status 1 when the image\n"
       "is not a valid key image, 2 for a bad group, 3 when the file cannot be written."),
    RunProtocol,
};

}  // namespace keydec::cli
