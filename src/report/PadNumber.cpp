/*
 * Produces digits from the last to the first, then copies them out in reverse after the padding.
 */
#include "report/PadNumber.h"

namespace keydec {

char* WritePadNumber(char* out, std::uint64_t value, unsigned digits) {
    if (value < 100 && digits == 2) {  // the most of the event log: dates, times, periods
        out[0] = static_cast<char>('0' + value / 10);
        out[1] = static_cast<char>('0' + value % 10);
        return out + 2;
    }
    // The largest 64-bit value has 20 digits; the do loop gives zero its one digit.
    char reversed[20];
    unsigned n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (unsigned k = n; k < digits; ++k) *out++ = '0';
    while (n > 0) *out++ = reversed[--n];
    return out;
}

std::string PadNumber(std::uint64_t value, unsigned digits) {
    // At most 20 characters result here, so the local buffer holds them.
    if (digits <= 12) {
        char text[32];
        return std::string(text, WritePadNumber(text, value, digits));
    }
    std::string text(digits + 20, '\0');
    text.resize(static_cast<std::size_t>(WritePadNumber(text.data(), value, digits) - text.data()));
    return text;
}

}  // namespace keydec
