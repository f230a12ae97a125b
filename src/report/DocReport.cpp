#include "report/DocReport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "report/CellText.h"

namespace keydec {

namespace {

// Code points that cp1251 holds above 0x7F, with their bytes, sorted by code point.
// 0xC0-0xFF map to U+0410-U+044F and are handled apart.
struct Cp1251Entry {
    char16_t cp;
    std::uint8_t byte;
};
constexpr Cp1251Entry kCp1251High[] = {
    {0x00A0, 0xA0}, {0x00A4, 0xA4}, {0x00A6, 0xA6}, {0x00A7, 0xA7}, {0x00A9, 0xA9}, {0x00AB, 0xAB},
    {0x00AC, 0xAC}, {0x00AD, 0xAD}, {0x00AE, 0xAE}, {0x00B0, 0xB0}, {0x00B1, 0xB1}, {0x00B5, 0xB5},
    {0x00B6, 0xB6}, {0x00B7, 0xB7}, {0x00BB, 0xBB}, {0x0401, 0xA8}, {0x0402, 0x80}, {0x0403, 0x81},
    {0x0404, 0xAA}, {0x0405, 0xBD}, {0x0406, 0xB2}, {0x0407, 0xAF}, {0x0408, 0xA3}, {0x0409, 0x8A},
    {0x040A, 0x8C}, {0x040B, 0x8E}, {0x040C, 0x8D}, {0x040E, 0xA1}, {0x040F, 0x8F}, {0x0451, 0xB8},
    {0x0452, 0x90}, {0x0453, 0x83}, {0x0454, 0xBA}, {0x0455, 0xBE}, {0x0456, 0xB3}, {0x0457, 0xBF},
    {0x0458, 0xBC}, {0x0459, 0x9A}, {0x045A, 0x9C}, {0x045B, 0x9E}, {0x045C, 0x9D}, {0x045E, 0xA2},
    {0x045F, 0x9F}, {0x0490, 0xA5}, {0x0491, 0xB4}, {0x2013, 0x96}, {0x2014, 0x97}, {0x2018, 0x91},
    {0x2019, 0x92}, {0x201A, 0x82}, {0x201C, 0x93}, {0x201D, 0x94}, {0x201E, 0x84}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x2022, 0x95}, {0x2026, 0x85}, {0x2030, 0x89}, {0x2039, 0x8B}, {0x203A, 0x9B},
    {0x20AC, 0x88}, {0x2116, 0xB9}, {0x2122, 0x99},
};

// The cp1251 byte of a code point above 0x7F, or 0 when cp1251 has none.
std::uint8_t Cp1251Byte(char32_t cp) {
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<std::uint8_t>(cp - 0x0410 + 0xC0);
    const auto* end = std::end(kCp1251High);
    const auto* it = std::lower_bound(std::begin(kCp1251High), end, cp,
                                      [](const Cp1251Entry& e, char32_t v) { return e.cp < v; });
    return it != end && it->cp == cp ? it->byte : 0;
}

// \uN takes a signed 16-bit value; the fallback after it is what \uc1 tells readers to skip.
void AppendUnicode(std::string& out, char16_t unit, std::uint8_t fallback) {
    out += "\\u";
    out += std::to_string(static_cast<std::int16_t>(unit));
    if (fallback != 0) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\'";
        out.push_back(kHex[fallback >> 4]);
        out.push_back(kHex[fallback & 0x0F]);
    } else {
        out.push_back('?');
    }
}

// Page geometry in twips: A4 with 2 cm margins.
constexpr int kPageShort = 11906, kPageLong = 16838, kMargin = 1134;
constexpr int kPortraitWidth = kPageShort - 2 * kMargin;
constexpr int kLandscapeWidth = kPageLong - 2 * kMargin;
// Room per character of 10-point Arial (a little above its average, so that wider letters
// still fit), a bold one, and the gap left and right of each cell's text.
constexpr int kCharTwips = 120, kBoldCharTwips = 132, kGapTwips = 108;
constexpr int kMinColumn = 2 * kGapTwips + 2 * kCharTwips;

std::vector<int> ColumnWidths(const ReportTable& table) {
    std::vector<int> widths(table.ColCount(), kMinColumn);
    for (std::size_t c = 0; c < table.ColCount(); ++c) {
        for (std::size_t r = 0; r < table.RowCount(); ++r) {
            const auto chars = static_cast<int>(CellCodePoints(table.Cell(c, r)).size());
            const int per = r < table.FixedRows() ? kBoldCharTwips : kCharTwips;
            widths[c] = std::max(widths[c], chars * per + 2 * kGapTwips);
        }
    }
    return widths;
}

}  // namespace

std::string RtfEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    char32_t previous = 0;
    for (char32_t cp : CellCodePoints(text)) {
        const bool runOn = cp == U' ' && previous == U' ';
        previous = cp;
        if (runOn) {
            // Word keeps a run of blanks as it is, but LibreOffice turns one inside a single
            // piece of text into other spacing characters; a group apiece keeps them blanks.
            out += "{ }";
        } else if (cp == '\\' || cp == '{' || cp == '}') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));  // printable: controls are already blanks
        } else if (cp < 0x10000) {
            AppendUnicode(out, static_cast<char16_t>(cp), Cp1251Byte(cp));
        } else {
            const char32_t v = cp - 0x10000;
            AppendUnicode(out, static_cast<char16_t>(0xD800 + (v >> 10)), 0);
            AppendUnicode(out, static_cast<char16_t>(0xDC00 + (v & 0x3FF)), 0);
        }
    }
    return out;
}

void SaveToDOC(const ReportTable& table, std::ostream& out) {
    std::vector<int> widths = ColumnWidths(table);
    int total = 0;
    for (int w : widths) total += w;
    const bool landscape = total > kPortraitWidth;
    if (total > kLandscapeWidth) {
        // Too wide even across the page: share the page by each column's natural width.
        for (int& w : widths)
            w = std::max(kMinColumn,
                         static_cast<int>(static_cast<long long>(w) * kLandscapeWidth / total));
    }

    std::string doc;
    doc += "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049\\uc1\r\n";
    doc += "{\\fonttbl{\\f0\\fswiss\\fcharset204\\fprq2 Arial;}}\r\n";
    doc += "{\\colortbl;\\red192\\green192\\blue192;}\r\n";
    if (landscape) {
        doc += "\\paperw" + std::to_string(kPageLong) + "\\paperh" + std::to_string(kPageShort) +
               "\\landscape";
    } else {
        doc += "\\paperw" + std::to_string(kPageShort) + "\\paperh" + std::to_string(kPageLong);
    }
    for (const char* side : {"\\margl", "\\margr", "\\margt", "\\margb"})
        doc += side + std::to_string(kMargin);
    doc += "\r\n";

    // Cell definitions are the same for every row but the header's \trhdr.
    std::string cellDefs;
    int right = 0;
    for (int w : widths) {
        right += w;
        for (const char* side : {"\\clbrdrt", "\\clbrdrl", "\\clbrdrb", "\\clbrdrr"})
            cellDefs += std::string(side) + "\\brdrs\\brdrw10\\brdrcf1";
        cellDefs += "\\cellx" + std::to_string(right);
    }
    const std::string rowStart = "\\trowd\\trgaph" + std::to_string(kGapTwips) + "\\trleft0";

    if (table.ColCount() > 0) {
        for (std::size_t r = 0; r < table.RowCount(); ++r) {
            const bool header = r < table.FixedRows();
            doc += rowStart;
            if (header) doc += "\\trhdr";
            doc += cellDefs;
            doc += "\r\n\\pard\\intbl\\plain\\f0\\fs20\\lang1049";
            if (header) doc += "\\b";
            for (std::size_t c = 0; c < table.ColCount(); ++c) {
                doc += ' ';
                doc += RtfEscape(table.Cell(c, r));
                doc += "\\cell";
            }
            doc += "\\row\r\n";
            if (doc.size() > 1 << 16) {
                out.write(doc.data(), static_cast<std::streamsize>(doc.size()));
                doc.clear();
            }
        }
    }
    // Word wants a paragraph after a table.
    doc += "\\pard\\plain\\f0\\fs20\\lang1049\\par\r\n}\r\n";
    out.write(doc.data(), static_cast<std::streamsize>(doc.size()));
}

}  // namespace keydec
