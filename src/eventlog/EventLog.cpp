#include "eventlog/EventLog.h"

#include <algorithm>

#include "image/ImageLayout.h"
#include "report/PadNumber.h"

namespace keydec {

namespace {

enum Column : std::size_t {
    kBlock,
    kDate,
    kTime,
    kLoad,
    kPeriod,
    kSensor,
    kControl,
    kBlocking,
    kInputs,
    kRelay
};

// A period part of exactly 55 marks the whole period as empty.
constexpr std::uint32_t kNoPeriod = 55;

std::string Bits(std::uint32_t byte) {
    std::string out(8, '0');
    for (int bit = 7; bit >= 0; --bit) {
        if (byte & (1u << bit)) out[static_cast<std::size_t>(7 - bit)] = '1';
    }
    return out;
}

}  // namespace

ReportTable MakeEventLogTable() {
    ReportTable table(kEventCols, 1, 1);
    for (std::size_t c = 0; c < kEventCols; ++c) table.SetCell(c, 0, std::string(kEventHeaders[c]));
    return table;
}

std::optional<std::uint64_t> LoadPercent(const KeyImage& image, std::uint16_t rawLoad) {
    const std::uint32_t divisor = ReadField(image, header::kLoadScaleDivisor);
    const std::uint32_t coefficient = ReadField(image, header::kTransferCoefficient);
    const std::uint32_t capacity = ReadField(image, header::kCapacity);
    // A span upper value below the lower one wraps around, as the limiter's own arithmetic does.
    const std::uint32_t span =
        ReadField(image, header::kSpanUpper) - ReadField(image, header::kSpanLower);
    if (divisor == 0 || coefficient == 0 || capacity == 0 || span == 0) return std::nullopt;

    const auto scale = static_cast<float>(static_cast<double>(span) / divisor / coefficient);
    const auto unit = static_cast<float>(capacity * 0.01);
    // At most 65535 / (1 / 65535 / 65535) / 0.01, about 2.8e16: fits the unsigned 64 bits.
    const double percent = static_cast<double>(rawLoad) / scale / unit;
    return static_cast<std::uint64_t>(percent);
}

void FillEventRow(const KeyImage& image, ReportTable& table, std::uint32_t index) {
    const auto bytes = RecordBytes(image, index);
    const std::size_t row = static_cast<std::size_t>(index) + 1;
    if (!bytes || row >= table.RowCount()) return;
    const auto get = [&](Field f) { return ReadField(*bytes, f); };
    const auto two = [&](Field f) { return PadNumber(get(f), 2); };

    table.SetCell(kBlock, row, PadNumber(index, 4));
    table.SetCell(kDate, row, two(record::kDate1) + "-" + two(record::kDate2));
    table.SetCell(kTime, row,
                  two(record::kTime1) + ":" + two(record::kTime2) + ":" + two(record::kTime3));

    const auto percent = LoadPercent(image, static_cast<std::uint16_t>(get(record::kRawLoad)));
    table.SetCell(kLoad, row, percent ? PadNumber(*percent, 3) : std::string(kNoLoad));

    const bool noPeriod = get(record::kPeriod1) == kNoPeriod ||
                          get(record::kPeriod2) == kNoPeriod || get(record::kPeriod3) == kNoPeriod;
    table.SetCell(kPeriod, row,
                  noPeriod ? std::string("00:00:00")
                           : two(record::kPeriod1) + ":" + two(record::kPeriod2) + ":" +
                                 two(record::kPeriod3));

    const std::uint32_t status = get(record::kStatus);
    table.SetCell(kSensor, row,
                  std::string(status & record::kSensorFault ? kSensorFaultText : "Норма "));
    table.SetCell(kControl, row,
                  std::string(status & record::kControlEvent ? kEventSeenText : "Нет "));
    table.SetCell(kBlocking, row,
                  std::string(status & record::kBlockEvent ? kEventSeenText : "Нет "));
    table.SetCell(kInputs, row, Bits(get(record::kControlInputs)));
    table.SetCell(kRelay, row,
                  std::string(status & record::kRelayProtection ? kRelayProtectionText : "Работа"));
}

std::size_t EventCount(const KeyImage& image) {
    return std::min<std::size_t>(LengthWord(image), record::kMaxRecords);
}

void RebuildEventLog(const KeyImage& image, ReportTable& table) {
    if (table.ColCount() != kEventCols) table = MakeEventLogTable();
    const std::size_t count = EventCount(image);
    table.SetRowCount(count + 1);
    for (std::size_t c = 0; c < kEventCols; ++c) table.SetCell(c, 0, std::string(kEventHeaders[c]));
    for (std::uint32_t i = 0; i < count; ++i) FillEventRow(image, table, i);
}

}  // namespace keydec
