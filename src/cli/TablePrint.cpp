/*
 * Prints a report table as padded text or as JSON. The JSON side collects rows in one buffer: a
 * row first reserves its largest possible size, then is written without further bounds checks, and
 * the buffer goes to the stream when the next row might not fit. The closing bracket and the last
 * bytes leave only with Finish.
 */
#include "cli/TablePrint.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <vector>

#include "report/TextReport.h"

namespace keydec::cli {

void PrintTable(const ReportTable& table, bool json, std::ostream& out) {
    if (json) {
        PrintTableJson(table, out);
    } else {
        PrintTableText(table, out);
    }
}

void PrintTableText(const ReportTable& table, std::ostream& out) {
    WritePaddedLines(table, out, "\n");
}

// The initialisers rely on the member order: capacity_ is set before buffer_, and buffer_ before
// end_.
JsonRowsPrinter::JsonRowsPrinter(std::ostream& out)
    : out_(out), buffer_(std::make_unique_for_overwrite<char[]>(capacity_)), end_(buffer_.get()) {
    Put("[\n");
}

// Checks no bounds; the caller must have reserved the room.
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

// Flushing comes before growing, so the old buffer holds nothing unsent when it is replaced. With
// 65,000 of 65,536 bytes used, a bound of 600 exceeds the 536 left and causes a flush, but no
// growth.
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

// The bound counts a separator for every cell, one more than is written, and the longest escaped
// form of each text.
void JsonRowsPrinter::Row(std::span<const std::string_view> cells) {
    std::size_t bound = kRowFrame;
    for (std::string_view cell : cells) bound += JsonStringBound(cell.size()) + kSeparator.size();
    Reserve(bound);
    if (rows_++ > 0) Put(",\n");
    Put(kRowStart);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (c > 0) Put(kSeparator);
        end_ = WriteJsonString(end_, cells[c]);
    }
    Put("]");
}

// Without escaping a cell grows by its two quotes only, so this bound is tighter than Row's.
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
    // The row was written through a local pointer; storing it back makes the row part of the
    // buffer.
    end_ = out;
}

// No Reserve is needed, because the last row's bound already held these three bytes. Without rows
// the output is "[" and "]" on two lines.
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
