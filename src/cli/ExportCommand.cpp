#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "eventlog/EventLog.h"
#include "report/ReportFile.h"
#include "summary/SummaryTable.h"

namespace keydec::cli {

namespace {

constexpr OptionSpec kOptions[] = {
    {"table", true}, {"format", true}, {"output", true, 'o'}, {"crane", true}, {"signature", true}};

int Usage(std::ostream& err, const std::string& problem) {
    err << "keydec export: " << problem << "\n"
        << "usage: keydec " << kExportCommand.synopsis << "\n";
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
    if (!tableName) return Usage(err, "missing --table");
    if (!formatName) return Usage(err, "missing --format");
    if (!output || output->empty()) return Usage(err, "missing -o FILE");
    const bool summary = *tableName == "summary";
    if (!summary && *tableName != "events")
        return Usage(err, "unknown table '" + *tableName + "' (summary or events)");
    const auto format = ParseReportFormat(*formatName);
    if (!format) return Usage(err, "unknown format '" + *formatName + "' (txt, doc, xls or htm)");
    if (!summary && (parsed.Has("crane") || parsed.Has("signature")))
        return Usage(err, "--crane and --signature belong to the summary table");

    KeyImage image{};
    if (!LoadImageForCommand(parsed.positional[0], image, err)) return kExitUsage;
    ReportTable table;
    if (summary) {
        table = MakeSummaryTable(Today());
        if (auto crane = parsed.Value("crane")) table.SetCell(1, kCraneRow, *crane);
        if (auto signature = parsed.Value("signature")) table.SetCell(1, kSignatureRow, *signature);
        if (!DecodeSummary(image, table, LocaleDecimalSeparator())) {
            err << kInvalidFile << "\n";
            return kExitInvalidImage;
        }
    } else {
        table = MakeEventLogTable();
        RebuildEventLog(image, table);
    }
    if (const auto failure = WriteReportFile(*output, table, *format)) {
        err << "keydec: " << *output << ": cannot write the report (" << *failure << ")\n";
        return kExitUsage;
    }
    return kExitOk;
}

}  // namespace

const Command kExportCommand = {
    "export",
    "export IMAGE --table summary|events --format txt|doc|xls|htm -o FILE [--crane TEXT] "
    "[--signature TEXT]",
    "Writes the summary or the event-log table of an image file as a report file: plain text\n"
    "(UTF-8), Word (RTF), Excel (.xls) or HTML. FILE is taken as given; no extension is added.\n"
    "The file is written whole or not at all: a report that cannot be written leaves a file of\n"
    "that name as it was. A device or a pipe is written directly.\n"
    "  --table summary|events    which table\n"
    "  --format txt|doc|xls|htm  which file format\n"
    "  -o, --output FILE         where to write it\n"
    "  --crane TEXT              the crane name and number (summary row 0)\n"
    "  --signature TEXT          the signature (summary row 33)\n"
    "Exit status 1 when the summary's image is not a valid key image, 2 also when the file\n"
    "cannot be written (the system's reason on standard error).",
    RunExport,
};

}  // namespace keydec::cli
