/*
 * Runs the summary command from arguments to exit status. The image is loaded first, then turned
 * into a checked table, then printed as text or JSON; a failure at one step returns before the
 * next begins, so no table is printed for a refused image.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/TablePrint.h"
#include "summary/SummaryTable.h"

namespace keydec::cli {

namespace {

// The flag tells whether the option takes a value: json stands alone, the other two need a text.
constexpr OptionSpec kOptions[] = {{"json", false}, {"crane", true}, {"signature", true}};

int RunSummary(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    // A value here means the command is already over, and it is the exit status.
    if (auto done = ParseCommandArgs(kSummaryCommand, args, kOptions, 1, parsed, out, err)) {
        return *done;
    }
    KeyImage image{};
    if (!LoadImageForCommand(parsed.positional[0], image, err)) return kExitUsage;

    const auto table = CheckedSummary(image, parsed, Today(), LocaleDecimalSeparator(), err);
    if (!table) return kExitInvalidImage;
    PrintTable(*table, parsed.Has("json"), out);
    return FinishOutput(out, err);
}

}  // namespace

const Command kSummaryCommand = {
    "summary",
    "summary IMAGE [--json] [--crane TEXT] [--signature TEXT]",
    N_("Prints the summary table of an image file: dates, counters, capacity and the crane's and\n"
       "mechanism's classification.\n"
       "  --json            the table as a JSON array of rows, each an array of cell texts\n"
       "  --crane TEXT      the crane name and number (row 0)\n"
       "  --signature TEXT  the signature (row 33)\n"
       "Exit status 1 when the image is not a valid key image."),
    RunSummary,
};

}  // namespace keydec::cli
