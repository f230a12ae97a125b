/*
 * Settles the full date of a read-out: an explicit --read-date wins, otherwise the year is worked
 * out from the key's month and day and a latest possible date.
 */
#include "cli/ReadDateOption.h"

#include <chrono>
#include <filesystem>

#include "platform/fs/Utf8Path.h"
#include "summary/ReadoutDate.h"

namespace keydec::cli {

std::optional<int> ReadoutDateOfFile(const Command& command, const ParsedArgs& parsed,
                                     const std::string& path, const KeyImage& image, Date& date,
                                     std::ostream& err) {
    if (const auto text = parsed.Value(kReadDateOption.name)) {
        const auto given = ParseIsoDate(*text);
        if (!given) {
            err << "keydec " << command.name << ": --read-date '" << *text
                << "' — не дата: нужна ГГГГ-ММ-ДД, например 2026-05-21\n";
            return kExitUsage;
        }
        date = *given;
        return std::nullopt;
    }
    // Today stands unless a regular file yields its modification time; the error_code overloads
    // keep a failed query from throwing.
    Date known = Today();
    std::error_code ec;
    const auto file = keydec::fs::PathFromUtf8(path);
    if (std::filesystem::is_regular_file(file, ec)) {
        const auto written = std::filesystem::last_write_time(file, ec);
        if (!ec)
            known = LocalDate(
                std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written)));
    }
    // A file modified on 2026-03-10 whose key says 21 May gives 2025-05-21. When the image yields
    // no date, the limit itself is used.
    date = ReadingDateOnOrBefore(image, known).value_or(known);
    return std::nullopt;
}

}  // namespace keydec::cli
