/*
 * Turns the arguments after a command name into options and positionals, and gives the commands
 * their common steps for loading, checking and finishing. ParseCommandArgs wraps ParseArgs and
 * settles help and usage errors itself, so a command goes on only when it gets nothing back. From
 * there a command loads its image, checks it, prints, and ends with FinishOutput, whose result is
 * the exit status. Problems are reported on `err`, help and results on `out`, and no state is kept
 * between calls.
 */
#include "cli/CliSupport.h"

#include <iostream>

#include "image/ImageFile.h"
#include "platform/console/Console.h"
#include "platform/fs/Utf8Path.h"
#include "summary/SummaryTable.h"

namespace keydec::cli {

std::optional<std::string> ParsedArgs::Value(std::string_view name) const {
    // The map's std::less<> lets the view be looked up without building a string. A flag that was
    // given yields "", not nothing.
    const auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    return it->second;
}

std::optional<ParsedArgs> ParseArgs(std::span<const std::string> args,
                                    std::span<const OptionSpec> specs, std::string& error) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The empty test has to come before arg[0]; an empty argument is thus positional, as is
        // all that follows "--".
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            continue;
        }
        // A single dash matches two characters exactly, so "-oFILE" is an unknown option, not -o
        // with its value attached.
        if (arg.rfind("--", 0) != 0) {
            const OptionSpec* option = nullptr;
            for (const OptionSpec& s : specs) {
                if (arg.size() == 2 && s.shortName != 0 && s.shortName == arg[1]) option = &s;
            }
            if (!option) {
                error = Tr("unknown option '{}'", arg);
                return std::nullopt;
            }
            if (option->takesValue && i + 1 >= args.size()) {
                error = Tr("option '{}' needs a value", arg);
                return std::nullopt;
            }
            // The next argument is taken whatever it looks like: "-o -" stores "-". The ++i keeps
            // the loop from reading it again.
            parsed.options[std::string(option->name)] = option->takesValue ? args[++i] : "";
            continue;
        }
        // Only the first '=' splits: "--format=a=b" has eq 8, so the name is the 6 characters
        // "format" and the value "a=b".
        const std::size_t eq = arg.find('=');
        const std::string name =
            arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const OptionSpec* option = nullptr;
        for (const OptionSpec& s : specs) {
            if (s.name == name) option = &s;
        }
        if (!option) {
            error = Tr("unknown option '{}'", "--" + name);
            return std::nullopt;
        }
        if (!option->takesValue) {
            if (eq != std::string::npos) {
                error = Tr("option '{}' takes no value", "--" + name);
                return std::nullopt;
            }
            parsed.options[name] = "";
        } else if (eq != std::string::npos) {
            parsed.options[name] = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            parsed.options[name] = args[++i];
        } else {
            error = Tr("option '{}' needs a value", "--" + name);
            return std::nullopt;
        }
    }
    return parsed;
}

std::optional<int> ParseCommandArgs(const Command& command, std::span<const std::string> args,
                                    std::span<const OptionSpec> specs, std::size_t positional,
                                    ParsedArgs& parsed, std::ostream& out, std::ostream& err) {
    std::string error;
    if (auto result = ParseArgs(args, specs, error)) {
        if (result->help) {
            out << Tr("usage:") << " keydec " << command.synopsis << "\n\n"
                << Tr(command.help) << "\n";
            return FinishOutput(out, err);
        }
        const std::size_t given = result->positional.size();
        if (given == positional) {
            parsed = std::move(*result);
            return std::nullopt;
        }
        // The first surplus argument is the one named: with 1 expected and 3 given, that is
        // positional[1]. `parsed` stays untouched on this path.
        error = given < positional ? std::string(Tr("missing argument"))
                                   : Tr("unexpected argument '{}'", result->positional[positional]);
    }
    err << "keydec " << command.name << ": " << error << "\n"
        << Tr("usage:") << " keydec " << command.synopsis << "\n";
    return kExitUsage;
}

bool LoadImageForCommand(const std::string& path, KeyImage& image, std::ostream& err) {
    if (const auto failure = LoadImageFile(fs::PathFromUtf8(path), image)) {
        err << "keydec: " << path << ": " << failure->what << " (" << Tr(failure->reason) << ")\n";
        return false;
    }
    return true;
}

bool CheckKeyImage(const KeyImage& image, std::ostream& err) {
    if (PassesValidityCheck(image)) return true;
    err << kInvalidFile << "\n";
    return false;
}

std::optional<ReportTable> CheckedSummary(const KeyImage& image, const ParsedArgs& parsed,
                                          const Date& today, std::string_view decimalSeparator,
                                          std::ostream& err) {
    ReportTable table = MakeSummaryTable(today);
    // Only an absent option leaves the cell alone; an empty text that was given is still written.
    if (auto crane = parsed.Value("crane")) table.SetCell(1, kCraneRow, *crane);
    if (auto signature = parsed.Value("signature")) table.SetCell(1, kSignatureRow, *signature);
    if (!DecodeSummary(image, table, decimalSeparator)) {
        err << kInvalidFile << "\n";
        return std::nullopt;
    }
    return table;
}

bool IsTerminal(const std::ostream& out) {
    // Compared by address, so a string or file stream is no terminal even when standard output is
    // one.
    return &out == &std::cout && console::StdoutIsTerminal();
}

std::string LocaleDecimalSeparator() { return console::UserDecimalSeparator(); }

int FinishOutput(std::ostream& out, std::ostream& err, int status) {
    // Buffered text may fail only when it is flushed, so the flush comes before the test. An
    // earlier failure still shows, as the stream keeps its error state.
    out.flush();
    if (!out) {
        err << "keydec: " << Tr("cannot write the output") << "\n";
        return kExitOutput;
    }
    return status;
}

}  // namespace keydec::cli
