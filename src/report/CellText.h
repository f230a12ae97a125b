#pragma once
// What every report writer does to a cell text before it goes into a file, so that the four
// formats show the same characters:
// - invalid UTF-8 becomes U+FFFD, one for each maximal invalid subsequence (the rule the
//   Unicode standard recommends and browsers follow), so a stray byte never reaches a file;
// - control characters (U+0000 to U+001F and U+007F to U+009F) become a blank: a tab or a
//   line break inside a cell would break the text report's lines, and HTML does not allow
//   them.
// Everything else, blanks included, is kept as it is.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "report/Utf8.h"

namespace keydec {

// Decodes the character at text[i] (i below text.size()), cleaned as above, into `cp` and
// returns the index of the next one (report/Utf8.h decodes). For a writer that escapes as it
// goes.
std::size_t NextCellCodePoint(std::string_view text, std::size_t i, char32_t& cp);

// What the cleaning does with a byte seen on its own: keeps it (printable ASCII), keeps it
// with the next byte when that continues it (the lead of a two-byte character past the C1
// controls, Cyrillic among them), or leaves it to NextCellCodePoint (everything else, and
// what a format escapes).
enum class CellByte : std::uint8_t { Kept, TwoByteLead, Decode };
using CellByteKinds = std::array<CellByte, 256>;

// The kinds of every byte, with the ASCII characters of `escapes` left to the caller.
constexpr CellByteKinds MakeCellByteKinds(std::string_view escapes = {}) {
    CellByteKinds kinds{};
    for (std::size_t b = 0; b < 256; ++b) {
        kinds[b] = b >= 0x20 && b < 0x7F    ? CellByte::Kept
                   : b >= 0xC3 && b <= 0xDF ? CellByte::TwoByteLead
                                            : CellByte::Decode;
    }
    for (char c : escapes) kinds[static_cast<unsigned char>(c)] = CellByte::Decode;
    return kinds;
}
inline constexpr CellByteKinds kCellBytes = MakeCellByteKinds();

// The length of the run from text[i] on that the cleaning leaves as it is (and that holds no
// escape of `kinds`). Lets a writer copy whole runs and decode only what is left.
inline std::size_t CleanRunLength(std::string_view text, std::size_t i,
                                  const CellByteKinds& kinds = kCellBytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t start = i, n = text.size();
    while (i < n) {
        const CellByte kind = kinds[p[i]];
        if (kind == CellByte::Kept) {
            ++i;
        } else if (kind == CellByte::TwoByteLead && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            i += 2;
        } else {
            break;
        }
    }
    return i - start;
}

// Appends the cell text cleaned as above, as UTF-8.
void AppendCleanCellText(std::string& out, std::string_view text);

// The cell text as code points, cleaned as above.
std::u32string CellCodePoints(std::string_view text);

// The cell text cleaned as above, as UTF-8.
std::string CleanCellText(std::string_view text);

}  // namespace keydec
