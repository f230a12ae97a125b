#include "HostileTable.h"

#include <array>
#include <string>
#include <string_view>

namespace keydec::fuzz {

namespace {

using namespace std::string_view_literals;

// Markup and control words of the four formats, line ends, control characters, broken UTF-8
// and characters that code page 1251 lacks.
constexpr std::array kFragments = {
    "\\"sv,
    "{"sv,
    "}"sv,
    "\\par "sv,
    "\\u1072?"sv,
    "{\\rtf1 "sv,
    "\\'e0"sv,
    "\\\n"sv,
    "<"sv,
    ">"sv,
    "&"sv,
    "\""sv,
    "'"sv,
    "&amp;"sv,
    "&#0;"sv,
    "<script>"sv,
    "</td></tr>"sv,
    "<!--"sv,
    "]]>"sv,
    "<![CDATA["sv,
    "\t"sv,
    "\r"sv,
    "\n"sv,
    "\r\n"sv,
    "\0"sv,
    "\x1b"sv,
    "\x7f"sv,
    "\x0c"sv,
    " "sv,
    "="sv,
    "=1+2"sv,
    "@SUM(A1)"sv,
    "%s%n"sv,
    "\xc0\x80"sv,          // overlong NUL
    "\xed\xa0\x80"sv,      // a lone surrogate
    "\xf4\x90\x80\x80"sv,  // past U+10FFFF
    "\xff"sv,
    "\x80"sv,
    "\xd0"sv,
    "\xe2\x82"sv,          // stray and cut-off sequences
    "\xef\xbb\xbf"sv,      // byte-order mark
    "\xe2\x80\xa8"sv,      // line separator
    "\xf0\x9f\x98\x80"sv,  // outside the basic plane
    "\xe2\x82\xac"sv,      // euro sign
    "Блок"sv,
    "Ёё"sv,
    "Норма "sv,
    "№"sv,
    "\xc2\xa0"sv,
};

std::string CellText(FuzzInput& in, std::size_t& budget) {
    std::string text;
    const std::size_t pieces = in.Below(8);
    for (std::size_t p = 0; p < pieces && !in.Empty(); ++p) {
        const std::uint8_t kind = in.Byte();
        std::string piece;
        if (kind < 96) {
            piece = in.Bytes(1 + kind % 16);
        } else if (kind < 255) {
            piece = std::string(kFragments[in.Below(kFragments.size())]);
        } else {
            // A very long cell: one fragment repeated up to 65,535 times (past what a sheet
            // cell holds).
            const std::string_view f = kFragments[in.Below(kFragments.size())];
            const std::size_t times = in.Word();
            for (std::size_t t = 0; t < times && piece.size() + f.size() <= budget; ++t) piece += f;
        }
        if (piece.size() > budget) piece.resize(budget);
        budget -= piece.size();
        text += piece;
    }
    return text;
}

}  // namespace

ReportTable HostileTable(FuzzInput& in) {
    const std::size_t cols = in.Below(17);
    const std::size_t rows = in.Below(65);
    const std::size_t fixedRows = in.Below(rows + 3);  // may exceed the rows
    ReportTable table(cols, rows, fixedRows);
    std::size_t budget = 1 << 16;  // bytes of cell text in all, to keep one run short
    for (std::size_t r = 0; r < rows && !in.Empty(); ++r) {
        for (std::size_t c = 0; c < cols && !in.Empty(); ++c) {
            table.SetCell(c, r, CellText(in, budget));
        }
    }
    return table;
}

}  // namespace keydec::fuzz
