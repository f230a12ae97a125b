#include "eventlog/EventLog.h"

#include <algorithm>
#include <initializer_list>

#include "image/ImageLayout.h"
#include "report/PadNumber.h"

namespace keydec {

namespace {

// A period part of exactly 55 marks the whole period as empty.
constexpr std::uint32_t kNoPeriod = 55;

}  // namespace

ReportTable MakeEventLogTable() {
    ReportTable table(kEventCols, 1, 1);
    for (std::size_t c = 0; c < kEventCols; ++c) table.SetCell(c, 0, std::string(kEventHeaders[c]));
    return table;
}

EventRowDecoder::EventRowDecoder(const KeyImage& image) : image_(image), facts_(image) {}

std::array<std::string_view, kEventCols> EventRow::Cells() const {
    std::array<std::string_view, kEventCols> cells;
    for (std::size_t c = 0; c < kEventCols; ++c) cells[c] = Cell(c);
    return cells;
}

bool EventRowDecoder::Decode(std::uint32_t index, EventRow& row) const {
    std::fill(std::begin(row.start_), std::end(row.start_), 0);
    const auto bytes = RecordBytes(image_, index);
    if (!bytes) return false;
    const auto get = [&](Field f) { return ReadField(*bytes, f); };

    // The cells follow each other in row.text_, in the order of kEventHeaders; `end` is where
    // the next one starts.
    char* end = row.text_;
    std::size_t col = 0;
    const auto endCell = [&] { row.start_[++col] = static_cast<std::uint8_t>(end - row.text_); };
    const auto put = [&](std::string_view text) {
        for (char ch : text) *end++ = ch;
        endCell();
    };
    // Byte fields of two digits each, joined by `separator`.
    const auto joined = [&](std::initializer_list<Field> fields, char separator) {
        bool first = true;
        for (Field f : fields) {
            if (!first) *end++ = separator;
            first = false;
            end = WritePadNumber(end, get(f), 2);
        }
        endCell();
    };

    end = WritePadNumber(end, index, 4);
    endCell();
    joined({record::kDate1, record::kDate2}, '-');
    joined({record::kTime1, record::kTime2, record::kTime3}, ':');

    if (const auto percent = LoadPercent(static_cast<std::uint16_t>(get(record::kRawLoad)))) {
        end = WritePadNumber(end, *percent, 3);
        endCell();
    } else {
        put(kNoLoad);
    }

    const bool noPeriod = get(record::kPeriod1) == kNoPeriod ||
                          get(record::kPeriod2) == kNoPeriod || get(record::kPeriod3) == kNoPeriod;
    if (noPeriod) {
        put("00:00:00");
    } else {
        joined({record::kPeriod1, record::kPeriod2, record::kPeriod3}, ':');
    }

    const std::uint32_t status = get(record::kStatus);
    put(status & record::kSensorFault ? kSensorFaultText : "Норма ");
    put(status & record::kControlEvent ? kEventSeenText : "Нет ");
    put(status & record::kBlockEvent ? kEventSeenText : "Нет ");
    const std::uint32_t inputs = get(record::kControlInputs);
    for (int bit = 7; bit >= 0; --bit) *end++ = inputs & (1u << bit) ? '1' : '0';
    endCell();
    put(status & record::kRelayProtection ? kRelayProtectionText : "Работа");
    return true;
}

std::optional<std::uint64_t> EventRowDecoder::LoadPercent(std::uint16_t rawLoad) const {
    return facts_.Percent(rawLoad);
}

std::optional<std::uint64_t> LoadPercent(const KeyImage& image, std::uint16_t rawLoad) {
    return EventRowDecoder(image).LoadPercent(rawLoad);
}

namespace {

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

std::size_t EventCount(const KeyImage& image) {
    return std::min<std::size_t>(LengthWord(image), record::kMaxRecords);
}

void RebuildEventLog(const KeyImage& image, ReportTable& table) {
    if (table.ColCount() != kEventCols) table = MakeEventLogTable();
    const std::size_t count = EventCount(image);
    table.SetRowCount(count + 1);
    for (std::size_t c = 0; c < kEventCols; ++c) table.SetCell(c, 0, std::string(kEventHeaders[c]));
    const EventRowDecoder decoder(image);
    for (std::uint32_t i = 0; i < count; ++i) FillRow(decoder, table, i);
}

}  // namespace keydec
