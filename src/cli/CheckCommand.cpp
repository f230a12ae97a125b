/*
 * Runs `keydec check`: loads one key image, makes sure it is valid, settles the read-out's date
 * and prints the remarks CheckPlausibility finds for that date. The steps depend on each other in
 * this order, and a failed one ends the command with its own exit code. The remarks come out as
 * JSON or as a numbered list, and their presence decides the exit status.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/ReadoutOption.h"
#include "cli/TablePrint.h"
#include "eventlog/Plausibility.h"
#include "summary/ReadoutDate.h"

namespace keydec::cli {

namespace {

constexpr OptionSpec kOptions[] = {{"json", false}, kReadDateOption};

// Can name kCheckCommand although it is defined further down, because the header already declares
// it.
int RunCheck(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ParsedArgs parsed;
    if (auto done = ParseCommandArgs(kCheckCommand, args, kOptions, 1, parsed, out, err)) {
        return *done;
    }
    const std::string& path = parsed.positional[0];
    KeyImage image{};
    if (!LoadImageForCommand(path, image, err)) return kExitUsage;
    if (!CheckKeyImage(image, err)) return kExitInvalidImage;
    // Comes after the validity check because the date may be derived from the image itself. An
    // empty result ends the command, since the remarks are judged against this date.
    const auto readout = ReadoutDateFor(kCheckCommand, parsed, path, image, err);
    if (!readout) return kExitUsage;

    const std::vector<Remark> remarks = CheckPlausibility(image, *readout);
    if (parsed.Has("json")) {
        out << "{\"readout\": " << JsonString(IsoDateText(*readout)) << ", \"remarks\": [";
        // The separator is written before an item and chosen by its index, so no comma trails.
        // With no remarks the output closes as "remarks": []} on one line.
        for (std::size_t k = 0; k < remarks.size(); ++k) {
            const Remark& r = remarks[k];
            out << (k ? ",\n  " : "\n  ") << "{\"kind\": " << JsonString(RemarkCode(r.kind))
                << ", \"text\": " << JsonString(r.text) << ", \"records\": [";
            for (std::size_t i = 0; i < r.records.size(); ++i)
                out << (i ? ", " : "") << r.records[i];
            out << "]}";
        }
        out << (remarks.empty() ? "]}\n" : "\n]}\n");
    } else if (remarks.empty()) {
        out << kNoRemarks << "\n";
    } else {
        out << kPlausibilityTitle << ":\n";
        for (std::size_t k = 0; k < remarks.size(); ++k)
            out << k + 1 << ". " << remarks[k].text << "\n";
    }
    // Remarks have their own exit status, so a script can tell a doubtful image from an invalid
    // one without reading the text.
    return FinishOutput(out, err, remarks.empty() ? kExitOk : kExitRemarks);
}

}  // namespace

const Command kCheckCommand = {
    "check",
    "check IMAGE [--json] [--read-date YYYY-MM-DD]",
    N_("Checks whether the data of a key image are believable and lists a remark for each doubt,\n"
       "naming the records or the summary fields it rests on: time going backwards between\n"
       "records (a New Year is not), dates or times that are none, records dated after the\n"
       "reading, engine hours below the load time, more overloads in the log than the Q5 counter\n"
       "counts, a length word beyond the key's capacity, a cycle counter at 65535.\n"
       "  --json       the remarks as one JSON object: \"readout\" and \"remarks\", each remark\n"
       "               with \"kind\", \"text\" and \"records\"\n"
       "  --read-date  the read-out's date, which gives the records their years; without it the\n"
       "               key's reading date is taken on or before the file's modification date\n"
       "Exit status 0 with no remark, 5 with remarks, 1 when the image is not a valid key image."),
    RunCheck,
};

}  // namespace keydec::cli
