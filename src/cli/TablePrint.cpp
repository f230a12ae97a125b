#include "cli/TablePrint.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <vector>

#include "report/CellText.h"
#include "report/TextReport.h"

namespace keydec::cli {

namespace {

constexpr CellByteKinds kJsonBytes = MakeCellByteKinds("\"\\");

// The most a cell of `size` bytes can take as a JSON string: a stray byte becomes U+FFFD
// (three bytes), an escaped character two, and the quotes.
constexpr std::size_t JsonBound(std::size_t size) { return 3 * size + 2; }

// Writes the JSON string of a cell at `out`, room for JsonBound(text.size()); returns the end.
// A full event log is 54,550 cells: the runs the cleaning keeps are copied whole, and only
// what it changes or JSON escapes is decoded.
char* WriteJsonString(char* out, std::string_view text) {
    *out++ = '"';
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t run = CleanRunLength(text, i, kJsonBytes);
        std::memcpy(out, text.data() + i, run);
        out += run;
        i += run;
        if (i == text.size()) break;
        // Cleaned as in every report file; no control character is left to escape.
        char32_t cp;
        i = NextCellCodePoint(text, i, cp);
        if (cp == U'"' || cp == U'\\') *out++ = '\\';
        out = WriteUtf8(out, cp);
    }
    *out++ = '"';
    return out;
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
    std::string out(JsonBound(text.size()), '\0');
    out.resize(static_cast<std::size_t>(WriteJsonString(out.data(), text) - out.data()));
    return out;
}

void PrintTableText(const ReportTable& table, std::ostream& out) {
    WritePaddedLines(table, out, "\n");
}

JsonRowsPrinter::JsonRowsPrinter(std::ostream& out)
    : out_(out), buffer_(std::make_unique_for_overwrite<char[]>(capacity_)), end_(buffer_.get()) {
    Put("[\n");
}

void JsonRowsPrinter::Put(std::string_view text) {
    for (char ch : text) *end_++ = ch;
}

void JsonRowsPrinter::Flush() {
    out_.write(buffer_.get(), end_ - buffer_.get());
    end_ = buffer_.get();
}

namespace {
constexpr std::string_view kRowStart = "  [", kSeparator = ", ";
// ",\n" before the row, "]" after it and the closing "\n]\n".
constexpr std::size_t kRowFrame = 2 + kRowStart.size() + 1 + 3;
}  // namespace

void JsonRowsPrinter::Reserve(std::size_t bound) {
    if (bound > capacity_ - static_cast<std::size_t>(end_ - buffer_.get())) {
        Flush();
        if (bound > capacity_) {
            capacity_ = bound;
            buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
            end_ = buffer_.get();
        }
    }
}

void JsonRowsPrinter::Row(std::span<const std::string_view> cells) {
    std::size_t bound = kRowFrame;
    for (std::string_view cell : cells) bound += JsonBound(cell.size()) + kSeparator.size();
    Reserve(bound);
    if (rows_++ > 0) Put(",\n");
    Put(kRowStart);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (c > 0) Put(kSeparator);
        end_ = WriteJsonString(end_, cells[c]);
    }
    Put("]");
}

void JsonRowsPrinter::OwnRow(std::span<const std::string_view> cells) {
    std::size_t bound = kRowFrame;
    for (std::string_view cell : cells) bound += cell.size() + 2 + kSeparator.size();
    Reserve(bound);
    char* out = end_;
    if (rows_++ > 0) {
        *out++ = ',';
        *out++ = '\n';
    }
    std::memcpy(out, kRowStart.data(), kRowStart.size());
    out += kRowStart.size();
    for (std::size_t c = 0; c < cells.size(); ++c) {
        assert(JsonString(cells[c]).size() == cells[c].size() + 2);
        if (c > 0) {
            std::memcpy(out, kSeparator.data(), kSeparator.size());
            out += kSeparator.size();
        }
        *out++ = '"';
        if (!cells[c].empty()) {  // an empty cell's data may be null, which memcpy may not take
            std::memcpy(out, cells[c].data(), cells[c].size());
            out += cells[c].size();
        }
        *out++ = '"';
    }
    *out++ = ']';
    end_ = out;
}

void JsonRowsPrinter::Finish() {
    Put(rows_ > 0 ? "\n]\n" : "]\n");
    Flush();
}

void PrintTableJson(const ReportTable& table, std::ostream& out) {
    JsonRowsPrinter printer(out);
    std::vector<std::string_view> cells(table.ColCount());
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        for (std::size_t c = 0; c < table.ColCount(); ++c) cells[c] = table.Cell(c, r);
        printer.Row(cells);
    }
    printer.Finish();
}

}  // namespace keydec::cli
