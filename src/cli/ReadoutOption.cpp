#include "cli/ReadoutOption.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/fs/Utf8Path.h"
#include "summary/ReadoutDate.h"

namespace keydec::cli {

namespace {

// The file's modification time; now for a pipe or a device, which keep none that matters.
std::time_t ModifiedAt(const std::string& path) {
    std::error_code ec;
    const auto p = fs::PathFromUtf8(path);
    if (std::filesystem::is_regular_file(p, ec)) {
        const auto t = std::filesystem::last_write_time(p, ec);
        if (!ec) {
            const auto sys = std::chrono::file_clock::to_sys(t);
            return std::chrono::system_clock::to_time_t(sys);
        }
    }
    return std::time(nullptr);
}

}  // namespace

std::optional<Date> ReadoutDateFor(const Command& command, const ParsedArgs& parsed,
                                   const std::string& path, const KeyImage& image,
                                   std::ostream& err) {
    if (const auto given = parsed.Value("read-date")) {
        const auto date = ParseIsoDate(*given);
        if (!date) {
            err << "keydec " << command.name << ": --read-date " << *given
                << ": дата считывания пишется как ГГГГ-ММ-ДД (2026-05-21)\n";
        }
        return date;
    }
    const Date modified = LocalDate(ModifiedAt(path));
    if (const auto read = ReadingDateOnOrBefore(image, modified)) return read;
    return modified;  // the key's reading date is no date: the file's own
}

}  // namespace keydec::cli
