#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/PassportOptions.h"
#include "cli/ReadoutOption.h"
#include "eventlog/EventLog.h"
#include "platform/fs/Utf8Path.h"
#include "protocol/Protocol.h"
#include "report/ReportFile.h"
#include "summary/SummaryTable.h"

namespace keydec::cli {

namespace {

constexpr OptionSpec kOptions[] = {{"output", true, 'o'}, {"crane", true},
                                   {"signature", true},   kCraneGroupOption,
                                   kMechanismGroupOption, kReadDateOption};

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
    if (auto done = ReadPassportOptions(kProtocolCommand, parsed, groups, err)) return *done;

    KeyImage image{};
    if (!LoadImageForCommand(parsed.positional[0], image, err)) return kExitUsage;
    const Date today = Today();
    const std::string separator = LocaleDecimalSeparator();
    ReportTable summary = MakeSummaryTable(today);
    if (auto crane = parsed.Value("crane")) summary.SetCell(1, kCraneRow, *crane);
    if (auto signature = parsed.Value("signature")) summary.SetCell(1, kSignatureRow, *signature);
    if (!DecodeSummary(image, summary, separator)) {
        err << kInvalidFile << "\n";
        return kExitInvalidImage;
    }
    ReportTable events = MakeEventLogTable();
    RebuildEventLog(image, events);

    const auto readout = ReadoutDateFor(kProtocolCommand, parsed, parsed.positional[0], image, err);
    if (!readout) return kExitUsage;
    const ProtocolSource source{image, summary,   events,  groups.crane,        groups.mechanism,
                                today, separator, readout, parsed.positional[0]};
    if (const auto failure =
            WriteReportFile(keydec::fs::PathFromUtf8(*output),
                            [&](std::ostream& file) { SaveProtocol(source, file); },
                            {.notOver = {keydec::fs::PathFromUtf8(parsed.positional[0])}})) {
        err << "keydec: " << *output << ": " << Tr("cannot write the protocol") << " ("
            << Tr(*failure) << ")\n";
        return kExitOutput;
    }
    return kExitOk;
}

}  // namespace

const Command kProtocolCommand = {
    "protocol",
    "protocol IMAGE -o FILE.htm [--crane TEXT] [--signature TEXT] [--crane-group G] "
    "[--mechanism-group G] [--read-date YYYY-MM-DD]",
    N_("Writes the inspection protocol of an image file: one HTML document (UTF-8, no outside\n"
       "files, charts drawn inline) laid out for A4 portrait, to print or save as PDF from a\n"
       "browser. It holds the identification, the whole summary table, the classification beside\n"
       "the passport groups, the design life used, the cycles and load hours per load band, the\n"
       "event statistics with the lists of overloads, sensor faults, bypass and control events\n"
       "(each bounded, with the command that lists it whole), the plausibility check's remarks,\n"
       "and a signature block; every printed page is numbered and names the limiter and the\n"
       "image's hash.\n"
       "The file is written whole or not at all, as by export.\n"
       "  -o, --output FILE        where to write it (taken as given)\n"
       "  --crane TEXT             the crane name and number (summary row 0)\n"
       "  --signature TEXT         the signature (summary row 33)\n"
       "  --crane-group G          the crane's passport group: A1-A8, 1K-8K or a pair C4/Q2\n"
       "  --mechanism-group G      the mechanism's passport group: M1-M8 or a pair T5/L2\n"
       "  --read-date YYYY-MM-DD   the read-out's date, which gives the events their years\n"
       "Without a passport group the design life used is left out. Exit status 1 when the image\n"
       "is not a valid key image, 2 for a bad group, 3 when the file cannot be written."),
    RunProtocol,
};

}  // namespace keydec::cli
