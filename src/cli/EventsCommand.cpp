#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/TablePrint.h"
#include "eventlog/EventLog.h"

namespace keydec::cli {

namespace {

constexpr OptionSpec kOptions[] = {{"json", false}, {"no-check", false}};

int RunEvents(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kEventsCommand, args, kOptions, 1, parsed, out, err)) {
        return *done;
    }
    KeyImage image{};
    if (!LoadImageForCommand(parsed.positional[0], image, err)) return kExitUsage;
    if (!parsed.Has("no-check") && !CheckKeyImage(image, err)) return kExitInvalidImage;

    if (parsed.Has("json")) {
        // The rows go out as they are decoded, without a table: the same texts, and a full log
        // needs no string for each of its 54,550 cells.
        JsonRowsPrinter printer(out);
        printer.Row(kEventHeaders);
        const EventRowDecoder decoder(image);
        EventRow row;
        for (std::uint32_t i = 0; i < EventCount(image); ++i) {
            decoder.Decode(i, row);
            printer.Row(row.Cells());
        }
        printer.Finish();
    } else {
        ReportTable table = MakeEventLogTable();
        RebuildEventLog(image, table);
        PrintTableText(table, out);
    }
    return FinishOutput(out, err);
}

}  // namespace

const Command kEventsCommand = {
    "events",
    "events IMAGE [--json] [--no-check]",
    N_("Prints the event-log table of an image file: a header row, then one row per event record.\n"
       "  --json      the table as a JSON array of rows, each an array of cell texts\n"
       "  --no-check  decode the records of an image that fails the summary's validity check\n"
       "Exit status 1 when the image is not a valid key image (without --no-check)."),
    RunEvents,
};

}  // namespace keydec::cli
