/*
 * Decodes event records into the texts of the log's ten columns. EventRowDecoder writes one record
 * into an EventRow, a single character buffer with the start of each cell, and the table functions
 * copy those cells into a ReportTable. The load percentage comes from EventFactsReader, so the
 * table and the event rules agree on it. Record n stands in table row n + 1, below the header.
 */
#include "eventlog/EventLog.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "image/ImageLayout.h"
#include "report/PadNumber.h"

namespace keydec {

namespace {

// A period part of exactly 55 marks the whole period as empty.
constexpr std::uint32_t kNoPeriod = 55;

// The "Контр.вх" text of each byte value: bit 7 first.
constexpr auto kBitTexts = [] {
    // Bit 7 goes to position 0, so the value 5 reads "00000101". The texts have no terminating
    // zero and are copied by their length of 8.
    std::array<std::array<char, 8>, 256> texts{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned bit = 0; bit < 8; ++bit) texts[v][7 - bit] = v & (1u << bit) ? '1' : '0';
    return texts;
}();

// PadNumber with 2 digits, the most of the event log (dates, times, periods), inline.
char* WriteTwoDigits(char* out, std::uint32_t value) {
    // A byte field can hold up to 255, and such a value is written in full, not cut to two digits.
    if (value >= 100) return WritePadNumber(out, value, 2);
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

}  // namespace

ReportTable MakeEventLogTable() {
    ReportTable table(kEventCols, 1, 1);
    for (std::size_t c = 0; c < kEventCols; ++c) table.SetCell(c, 0, std::string(kEventHeaders[c]));
    return table;
}

// Both the decoder and its facts reader refer to the image, which must outlive them.
EventRowDecoder::EventRowDecoder(const KeyImage& image) : image_(image), facts_(image) {}

// The views point into this row's own buffer: they end with the row, and decoding another record
// into it changes what they show.
std::array<std::string_view, kEventCols> EventRow::Cells() const {
    std::array<std::string_view, kEventCols> cells;
    for (std::size_t c = 0; c < kEventCols; ++c) cells[c] = Cell(c);
    return cells;
}

// A row can be used again for the next record, since a successful decode sets every cell end anew.
bool EventRowDecoder::Decode(std::uint32_t index, EventRow& row) const {
    const auto bytes = RecordBytes(image_, index);
    if (!bytes) {
        // With all starts at zero each cell has length zero, so no text of an earlier record shows
        // through.
        std::fill(std::begin(row.start_), std::end(row.start_), 0);
        return false;
    }
    const auto get = [&](Field f) { return ReadRecordField(*bytes, f); };

    // The cells follow each other in row.text_, in the order of kEventHeaders; `end` is where
    // the next one starts. A full log is 5,455 rows: nothing here calls out of line but for
    // numbers wider than their padding.
    char* end = row.text_;
    std::size_t col = 0;
    // Closes a cell by noting where the next one starts. start_[0] is always 0, so ten cells fill
    // entries 1 to 10; the offsets fit a byte because the buffer has 128.
    const auto endCell = [&] { row.start_[++col] = static_cast<std::uint8_t>(end - row.text_); };
    const auto put = [&](std::string_view text) {
        if (!text.empty()) std::memcpy(end, text.data(), text.size());  // data may be null
        end += text.size();
        endCell();
    };
    // Byte fields of two digits each, joined by `separator`.
    const auto joined = [&](std::initializer_list<Field> fields, char separator) {
        bool first = true;
        for (Field f : fields) {
            if (!first) *end++ = separator;
            first = false;
            end = WriteTwoDigits(end, get(f));
        }
        endCell();
    };

    if (index < 10000) {
        end[0] = static_cast<char>('0' + index / 1000);
        end[1] = static_cast<char>('0' + index / 100 % 10);
        end[2] = static_cast<char>('0' + index / 10 % 10);
        end[3] = static_cast<char>('0' + index % 10);
        end += 4;
    } else {
        end = WritePadNumber(end, index, 4);
    }
    endCell();
    joined({record::kDate1, record::kDate2}, '-');
    joined({record::kTime1, record::kTime2, record::kTime3}, ':');

    if (const auto percent = LoadPercent(static_cast<std::uint16_t>(get(record::kRawLoad)))) {
        const std::uint64_t p = *percent;
        // A load of 7 percent becomes "007"; from 1000 on the number takes the digits it needs.
        if (p < 1000) {
            end[0] = static_cast<char>('0' + p / 100);
            end[1] = static_cast<char>('0' + p / 10 % 10);
            end[2] = static_cast<char>('0' + p % 10);
            end += 3;
        } else {
            end = WritePadNumber(end, p, 3);
        }
        endCell();
    } else {
        put(kNoLoad);
    }

    // One part equal to 55 is enough to blank the whole period, even when the other two hold usual
    // values.
    const bool noPeriod = get(record::kPeriod1) == kNoPeriod ||
                          get(record::kPeriod2) == kNoPeriod || get(record::kPeriod3) == kNoPeriod;
    if (noPeriod) {
        put("00:00:00");
    } else {
        joined({record::kPeriod1, record::kPeriod2, record::kPeriod3}, ':');
    }

    const std::uint32_t status = get(record::kStatus);
    // The blank at the end gives "Норма " the six characters of "Ошибка", as "Нет " has the four
    // of "Было", so a cell is equally wide either way.
    put(status & record::kSensorFault ? kSensorFaultText : "Норма ");
    put(status & record::kControlEvent ? kEventSeenText : "Нет ");
    put(status & record::kBlockEvent ? kEventSeenText : "Нет ");
    std::memcpy(end, kBitTexts[get(record::kControlInputs) & 0xFF].data(), 8);
    end += 8;
    endCell();
    put(status & record::kRelayProtection ? kRelayProtectionText : "Работа");
    return true;
}

std::optional<std::uint64_t> EventRowDecoder::LoadPercent(std::uint16_t rawLoad) const {
    return facts_.Percent(rawLoad);
}

// Sets up a decoder and reads the header on each call; for many loads of one image, keep one
// EventRowDecoder instead.
std::optional<std::uint64_t> LoadPercent(const KeyImage& image, std::uint16_t rawLoad) {
    return EventRowDecoder(image).LoadPercent(rawLoad);
}

namespace {

// Decodes into a local row first, so a record that cannot be read leaves the table row as it was.
void FillRow(const EventRowDecoder& decoder, ReportTable& table, std::uint32_t index) {
    const std::size_t row = static_cast<std::size_t>(index) + 1;
    EventRow cells;
    if (row >= table.RowCount() || !decoder.Decode(index, cells)) return;
    for (std::size_t c = 0; c < kEventCols; ++c) table.SetCell(c, row, std::string(cells.Cell(c)));
}

}  // namespace

void FillEventRow(const KeyImage& image, ReportTable& table, std::uint32_t index) {
    FillRow(EventRowDecoder(image), table, index);
}

// The length word comes from the image and may claim more records than fit, so it is capped.
std::size_t EventCount(const KeyImage& image) {
    return std::min<std::size_t>(LengthWord(image), record::kMaxRecords);
}

// A table with the right columns is kept and resized; the header is still written again, as its
// row 0 may hold other texts. One decoder serves all rows.
void RebuildEventLog(const KeyImage& image, ReportTable& table) {
    if (table.ColCount() != kEventCols) table = MakeEventLogTable();
    const std::size_t count = EventCount(image);
    table.SetRowCount(count + 1);
    for (std::size_t c = 0; c < kEventCols; ++c) table.SetCell(c, 0, std::string(kEventHeaders[c]));
    const EventRowDecoder decoder(image);
    for (std::uint32_t i = 0; i < count; ++i) FillRow(decoder, table, i);
}

}  // namespace keydec
