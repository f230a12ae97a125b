/*
 * Lets std::to_chars round and print the number, then copies the digits, adding the group spaces
 * and the chosen separator.
 */
#include "report/NumberText.h"

#include <algorithm>
#include <charconv>

namespace keydec {

namespace {

constexpr std::string_view kNbsp = "\xC2\xA0";

}  // namespace

std::string FormatNumber(double value, int decimals, std::string_view separator) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "?";
    const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t point = std::min(text.find('.'), text.size());
    const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    std::string out(text.substr(0, sign));
    for (std::size_t i = sign; i < point; ++i) {
        // Counts digits left before the point: in 12345.60 the gap falls before the 3, with three
        // to go.
        if (i > sign && (point - i) % 3 == 0) out += kNbsp;
        out.push_back(text[i]);
    }
    if (point < text.size()) (out += separator) += text.substr(point + 1);
    return out;
}

}  // namespace keydec
