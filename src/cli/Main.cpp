/*
 * Picks the command named by the first argument, runs it with the remaining ones and passes its
 * exit status back. Help and version requests are settled before the command lookup; a missing or
 * unknown command gets the usage text on standard error. That text is built from the command and
 * exit-status tables, so a new entry there shows up by itself.
 */
#include "cli/Main.h"

#include <iostream>
#include <string>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "text/ProgramVersion.h"

namespace {

using keydec::cli::AllCommands;
using keydec::text::Tr;

void PrintUsage(std::ostream& out) {
    out << Tr("usage:") << " keydec COMMAND IMAGE [OPTIONS]\n"
        << "       keydec COMMAND --help\n"
           "       keydec --help | --version\n\n"
        << Tr("Decodes the key image of a crane load limiter (.512 files).") << "\n\n"
        << Tr("commands:") << "\n";
    for (const auto* c : AllCommands()) out << "  keydec " << c->synopsis << "\n";
    out << "\n" << Tr("exit status:") << "\n";
    for (const auto& e : keydec::cli::kExitStatuses)
        out << "  " << e.status << "  " << Tr(e.meaning) << "\n";
}

}  // namespace

int keydec::cli::KeydecMain(const std::vector<std::string>& args) {
    // Has to come before the first output: its effect on streams already used is
    // implementation-defined.
    std::ios::sync_with_stdio(false);
    if (args.empty()) {
        PrintUsage(std::cerr);
        return keydec::cli::kExitUsage;
    }
    const std::string& first = args[0];
    if (first == "--help" || first == "-h") {
        PrintUsage(std::cout);
        return keydec::cli::FinishOutput(std::cout, std::cerr);
    }
    if (first == "--version") {
        std::cout << "keydec " << ProgramVersion() << "\n";
        return keydec::cli::FinishOutput(std::cout, std::cerr);
    }
    const keydec::cli::Command* command = keydec::cli::FindCommand(first);
    if (!command) {
        std::cerr << "keydec: " << Tr("unknown command '{}'", first) << "\n";
        PrintUsage(std::cerr);
        return keydec::cli::kExitUsage;
    }
    // args is not empty here, so subspan(1) is valid; it is an empty span when the command stands
    // alone.
    return command->run(std::span(args).subspan(1), std::cout, std::cerr);
}
