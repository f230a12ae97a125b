// The read-outs' stamps, the same on every system: read by hand, as Windows has no strptime.
#include <cctype>

#include "archive/ArchiveSystem.h"

namespace keydec::archive {

namespace {

// The number of `digits` decimal digits at `at`, or -1.
int Digits(std::string_view text, std::size_t at, std::size_t digits) {
    // Doesn't check the range: `at + digits` must lie within the text, which StampTime ensures by
    // testing the length first.
    int n = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return -1;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

}  // namespace

std::string LocalStamp(std::time_t t) {
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[32];
    // Fixed width with leading zeros, so that stamps sort as text in time order and StampTime
    // finds each field at its place.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H%M%S", &local);
    return text;
}

std::optional<std::time_t> StampTime(std::string_view stamp) {
    // "2026-12-22T101500"
    if (stamp.size() != 17 || stamp[4] != '-' || stamp[7] != '-' || stamp[10] != 'T')
        return std::nullopt;
    const int year = Digits(stamp, 0, 4), month = Digits(stamp, 5, 2), day = Digits(stamp, 8, 2);
    const int hour = Digits(stamp, 11, 2), minute = Digits(stamp, 13, 2);
    const int second = Digits(stamp, 15, 2);
    // The -1 that Digits gives for a non-digit fails the lower bounds here too. Second 60 is let
    // through for a leap second.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    std::tm local{};
    // tm counts years from 1900 and months from 0, so December 2026 is 126 and 11.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Leaves it to mktime to decide whether summer time applied on that day.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (t == -1) return std::nullopt;
    return t;
}

}  // namespace keydec::archive
