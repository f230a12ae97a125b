#pragma once
// The subcommands of keydec. Each lives in its own file (XCommand.cpp) and is listed once in
// the table of Commands.cpp; main() finds it there by name.

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace keydec::cli {

struct Command {
    std::string_view name;      // "summary"
    std::string_view synopsis;  // "summary IMAGE [--json] ..."
    std::string_view help;      // what "keydec NAME --help" prints under the synopsis
    // Runs with the arguments after the command name; returns the exit status.
    int (*run)(std::span<const std::string> args, std::ostream& out, std::ostream& err);
};

std::span<const Command* const> AllCommands();
const Command* FindCommand(std::string_view name);

extern const Command kSummaryCommand;
extern const Command kEventsCommand;
extern const Command kExportCommand;
extern const Command kReadCommand;
extern const Command kPortsCommand;
extern const Command kProtocolCommand;
extern const Command kLifeCommand;
extern const Command kArchiveCommand;
extern const Command kCheckCommand;

}  // namespace keydec::cli
