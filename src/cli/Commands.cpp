/*
 * Keeps the one table of subcommands and finds an entry by its exact name, giving null for an
 * unknown one; a new command can be found only once it is listed here.
 */
#include "cli/Commands.h"

namespace keydec::cli {

namespace {
// Listed in the order the help shows them.
const Command* const kCommands[] = {&kSummaryCommand,  &kEventsCommand, &kCheckCommand,
                                    &kExportCommand,   &kReadCommand,   &kPortsCommand,
                                    &kProtocolCommand, &kLifeCommand,   &kArchiveCommand};
}  // namespace

std::span<const Command* const> AllCommands() { return kCommands; }

const Command* FindCommand(std::string_view name) {
    for (const Command* c : AllCommands()) {
        if (c->name == name) return c;
    }
    return nullptr;
}

}  // namespace keydec::cli
