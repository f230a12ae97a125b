/*
 * Writes one table of an image, the summary or the event log, as a report file or to standard
 * output. RunExport settles everything about the arguments first, then loads the image, builds the
 * table, and only then touches the output, so a usage error or an invalid image leaves an existing
 * file alone. Both kinds of table end up in the same ReportTable, and from there the way depends
 * only on the format and the destination.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "eventlog/EventLog.h"
#include "platform/fs/Utf8Path.h"
#include "report/ReportFile.h"
#include "summary/SummaryTable.h"

namespace keydec::cli {

namespace {

// "-o" is stored as "output", so the code below asks for that one name.
constexpr OptionSpec kOptions[] = {{"table", true}, {"format", true},    {"output", true, 'o'},
                                   {"crane", true}, {"signature", true}, {"no-check", false}};

// Returns the status along with reporting, so a check can end the command in one statement. Unlike
// ParseCommandArgs it handles rules between options, which the specs cannot express.
int Usage(std::ostream& err, std::string_view problem) {
    err << "keydec export: " << problem << "\n"
        << Tr("usage:") << " keydec " << kExportCommand.synopsis << "\n";
    return kExitUsage;
}

int RunExport(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kExportCommand, args, kOptions, 1, parsed, out, err)) {
        return *done;
    }
    const auto tableName = parsed.Value("table");
    const auto formatName = parsed.Value("format");
    const auto output = parsed.Value("output");
    if (!tableName) return Usage(err, Tr("missing {}", "--table"));
    if (!formatName) return Usage(err, Tr("missing {}", "--format"));
    // "--output=" parses well but gives an empty name, so it counts as missing.
    if (!output || output->empty()) return Usage(err, Tr("missing {}", "-o FILE"));
    const bool summary = *tableName == "summary";
    if (!summary && *tableName != "events")
        return Usage(err, Tr("unknown table '{}' (summary or events)", *tableName));
    const auto format = ParseReportFormat(*formatName);
    if (!format) return Usage(err, Tr("unknown format '{}' (txt, doc, xls or htm)", *formatName));
    // These options would have no effect on the other table, so they are refused rather than
    // ignored.
    if (!summary && (parsed.Has("crane") || parsed.Has("signature")))
        return Usage(err, Tr("--crane and --signature belong to the summary table"));
    if (summary && parsed.Has("no-check"))
        return Usage(err, Tr("--no-check belongs to the events table"));
    const bool toStdout = *output == kStandardOutput;
    // Text and HTML may go to a terminal; only these two formats are refused. Checked before
    // loading, so nothing has been printed yet.
    if (toStdout && (*format == ReportFormat::Doc || *format == ReportFormat::Xls) &&
        IsTerminal(out)) {
        return Usage(err, Tr("a {} report is not for a terminal: redirect standard output or "
                             "give -o FILE",
                             *formatName));
    }

    const std::string& input = parsed.positional[0];
    KeyImage image{};
    if (!LoadImageForCommand(input, image, err)) return kExitUsage;
    ReportTable table;
    // CheckedSummary does its own validity check and reports it, so only the events branch calls
    // CheckKeyImage. With --no-check the events are decoded whatever the image holds.
    if (summary) {
        auto checked = CheckedSummary(image, parsed, Today(), LocaleDecimalSeparator(), err);
        if (!checked) return kExitInvalidImage;
        table = std::move(*checked);
    } else {
        if (!parsed.Has("no-check") && !CheckKeyImage(image, err)) return kExitInvalidImage;
        table = MakeEventLogTable();
        RebuildEventLog(image, table);
    }
    if (toStdout) {
        SaveReport(table, *format, out);
        // SaveReport's result shows only in the stream's state, so a failed write becomes status 3
        // here.
        return FinishOutput(out, err);
    }
    // The input path goes along as a file not to be written over, in case -o names the image
    // itself. Nothing was printed to `out` on this way, so there is no FinishOutput.
    if (const auto failure = WriteReportFile(fs::PathFromUtf8(*output), table, *format,
                                                {.notOver = {fs::PathFromUtf8(input)}})) {
        err << "keydec: " << *output << ": " << Tr("cannot write the report") << " ("
            << Tr(failure->reason) << ")\n";
        return kExitOutput;
    }
    return kExitOk;
}

}  // namespace

// The help is only marked with N_ here; ParseCommandArgs translates it when it prints it.
const Command kExportCommand = {
    "export",
    "export IMAGE --table summary|events --format txt|doc|xls|htm -o FILE [--crane TEXT] "
    "[--signature TEXT] [--no-check]",
    N_("Writes the summary or the event-log table of an image file as a report file: plain text\n"
       "(UTF-8), Word (RTF), Excel (.xls) or HTML. FILE is taken as given; no extension is added.\n"
       "The file is written whole or not at all: a report that cannot be written leaves a file of\n"
       "that name as it was. A device or a pipe is written directly; \"-o -\" is standard output\n"
       "(not for doc or xls when that is a terminal). The image file itself is never replaced.\n"
       "  --table summary|events    which table\n"
       "  --format txt|doc|xls|htm  which file format\n"
       "  -o, --output FILE         where to write it\n"
       "  --crane TEXT              the crane name and number (summary row 0)\n"
       "  --signature TEXT          the signature (summary row 33)\n"
       "  --no-check                export the events of an image that fails the summary's\n"
       "                            validity check\n"
       "Exit status 1 when the image is not a valid key image (events: without --no-check), 3\n"
       "when the report cannot be written (the system's reason on standard error)."),
    RunExport,
};

}  // namespace keydec::cli
