#pragma once
// What the keydec subcommands share: argument parsing, loading the image, the user's
// decimal separator, and where the output goes.

#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "image/KeyImage.h"
#include "report/ReportTable.h"
#include "summary/SummaryTable.h"
#include "text/Text.h"

namespace keydec::cli {

// Every command's texts go through the catalogue.
using text::N_;
using text::Tr;

struct OptionSpec {
    std::string_view name;  // without the leading "--"
    bool takesValue;
    char shortName = 0;  // also given as "-x VALUE" (stored under `name`), when not 0
};

struct ParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string, std::less<>> options;  // a flag maps to ""
    bool help = false;

    bool Has(std::string_view name) const { return options.find(name) != options.end(); }
    std::optional<std::string> Value(std::string_view name) const;
};

// "--name", "--name VALUE", "--name=VALUE" and "-x VALUE"; "--help"/"-h" anywhere; "--" ends the
// options and "-" alone is positional. Returns nothing and sets `error` on an unknown option, a
// missing value or a value given to a flag. A repeated option keeps its last value.
std::optional<ParsedArgs> ParseArgs(std::span<const std::string> args,
                                    std::span<const OptionSpec> specs, std::string& error);

// Parses a command's arguments and expects `positional` positional ones. Returns an exit
// status when the command is done already (help printed: 0; usage error reported: 2), or
// nothing to go on with `parsed`.
std::optional<int> ParseCommandArgs(const Command& command, std::span<const std::string> args,
                                    std::span<const OptionSpec> specs, std::size_t positional,
                                    ParsedArgs& parsed, std::ostream& out, std::ostream& err);

// Loads an image file; on failure reports "keydec: PATH: Файл не удается открыть ! (reason)"
// and returns false.
bool LoadImageForCommand(const std::string& path, KeyImage& image, std::ostream& err);

// The summary's validity check for commands that would decode anything (--no-check skips
// it): reports "Файл не верный !" and returns false when the image fails it.
bool CheckKeyImage(const KeyImage& image, std::ostream& err);

// The summary table as the commands print it: started on `today`, --crane and --signature
// written into rows 0 and 33, decoded with `decimalSeparator`. Reports "Файл не верный !" and
// returns nothing when the image fails the validity check.
std::optional<ReportTable> CheckedSummary(const KeyImage& image, const ParsedArgs& parsed,
                                          const Date& today, std::string_view decimalSeparator,
                                          std::ostream& err);

// "-o -": the output goes to standard output.
inline constexpr std::string_view kStandardOutput = "-";

// Whether `out` is the program's standard output and that is a terminal, where a binary
// file would only garble the screen.
bool IsTerminal(const std::ostream& out);

// The decimal separator of the user's locale (on Linux LC_ALL, LC_NUMERIC, LANG; on Windows
// the regional settings), "." when none is set or it cannot be loaded. Leaves the program's
// own locale as it was. Not thread-safe.
std::string LocaleDecimalSeparator();

// Flushes `out` and reports a failed write ("keydec: cannot write the output"): returns
// `status` when all went out, kExitOutput otherwise.
int FinishOutput(std::ostream& out, std::ostream& err, int status = kExitOk);

}  // namespace keydec::cli
