#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/TablePrint.h"
#include "eventlog/EventLog.h"

namespace keydec::cli {

namespace {

constexpr OptionSpec kOptions[] = {{"json", false}};

int RunEvents(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kEventsCommand, args, kOptions, 1, parsed, out, err)) {
        return *done;
    }
    KeyImage image{};
    if (!LoadImageForCommand(parsed.positional[0], image, err)) return kExitUsage;

    ReportTable table = MakeEventLogTable();
    RebuildEventLog(image, table);
    PrintTable(table, parsed.Has("json"), out);
    return FinishOutput(out, err);
}

}  // namespace

const Command kEventsCommand = {
    "events",
    "events IMAGE [--json]",
    "Prints the event-log table of an image file: a header row, then one row per event record.\n"
    "  --json  the table as a JSON array of rows, each an array of cell texts",
    RunEvents,
};

}  // namespace keydec::cli
