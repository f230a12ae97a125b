#include "cli/TablePrint.h"

#include "report/CellText.h"
#include "report/TextReport.h"

namespace keydec::cli {

void PrintTable(const ReportTable& table, bool json, std::ostream& out) {
    if (json) {
        PrintTableJson(table, out);
    } else {
        PrintTableText(table, out);
    }
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Cleaned as in every report file; no control character is left to escape.
        i = NextCellCodePoint(text, i, cp);
        if (cp == U'"' || cp == U'\\') out.push_back('\\');
        AppendUtf8(out, cp);
    }
    out += '"';
}

std::string JsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    AppendJsonString(out, text);
    return out;
}

void PrintTableText(const ReportTable& table, std::ostream& out) {
    WritePaddedLines(table, out, "\n");
}

void PrintTableJson(const ReportTable& table, std::ostream& out) {
    std::string text = "[\n";
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        text += "  [";
        for (std::size_t c = 0; c < table.ColCount(); ++c) {
            if (c > 0) text += ", ";
            AppendJsonString(text, table.Cell(c, r));
        }
        text += r + 1 < table.RowCount() ? "],\n" : "]\n";
    }
    text += "]\n";
    out << text;
}

}  // namespace keydec::cli
