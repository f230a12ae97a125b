#include "cli/TablePrint.h"

#include <cstdint>
#include <vector>

namespace keydec::cli {

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return 1;
    std::size_t n;
    std::uint32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (text.size() - i < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF) return 0;
    return n;
}

}  // namespace

void PrintTable(const ReportTable& table, bool json, std::ostream& out) {
    if (json) {
        PrintTableJson(table, out);
    } else {
        PrintTableText(table, out);
    }
}

std::string JsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = Utf8SequenceLength(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(text, i, n);
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
        i += n;
    }
    out += '"';
    return out;
}

void PrintTableText(const ReportTable& table, std::ostream& out) {
    std::vector<std::size_t> widths(table.ColCount());
    for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = table.ColumnWidthChars(c);
    std::string text;
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const std::string& cell = table.Cell(c, r);
            if (c > 0) text += ' ';
            text += cell;
            if (c + 1 < widths.size()) text.append(widths[c] - Utf8Length(cell), ' ');
        }
        text += '\n';
    }
    out << text;
}

void PrintTableJson(const ReportTable& table, std::ostream& out) {
    std::string text = "[\n";
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        text += "  [";
        for (std::size_t c = 0; c < table.ColCount(); ++c) {
            if (c > 0) text += ", ";
            text += JsonString(table.Cell(c, r));
        }
        text += r + 1 < table.RowCount() ? "],\n" : "]\n";
    }
    text += "]\n";
    out << text;
}

}  // namespace keydec::cli
