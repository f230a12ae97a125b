/*
 * Reads raw event records into typed facts. The constructor derives the load scale from the image
 * header once, and Read applies it to a record's raw load through Percent. The reader keeps a
 * reference to the image, so the image must outlive it.
 */
#include "eventlog/EventFacts.h"

#include "image/ImageLayout.h"

namespace keydec {

EventFactsReader::EventFactsReader(const KeyImage& image) : image_(image) {
    const std::uint32_t divisor = ReadField(image, header::kLoadScaleDivisor);
    const std::uint32_t coefficient = ReadField(image, header::kTransferCoefficient);
    const std::uint32_t capacity = ReadField(image, header::kCapacity);
    // A span upper value below the lower one wraps around, as the limiter's own arithmetic does.
    const std::uint32_t span =
        ReadField(image, header::kSpanUpper) - ReadField(image, header::kSpanLower);
    // Each of these would end up as a zero divisor or a zero scale; loadDefined_ stays false and
    // Percent gives nothing.
    if (divisor == 0 || coefficient == 0 || capacity == 0 || span == 0) return;
    loadDefined_ = true;
    // Span 1000, divisor 10 and coefficient 10 give a scale of 10; capacity 500 gives a unit of 5.
    // A raw load of 5000 is then 100 percent.
    loadScale_ = static_cast<float>(static_cast<double>(span) / divisor / coefficient);
    loadUnit_ = static_cast<float>(capacity * 0.01);
}

std::optional<EventFacts> EventFactsReader::Read(std::uint32_t index) const {
    const auto bytes = RecordBytes(image_, index);
    if (!bytes) return std::nullopt;
    const auto byte = [&](Field f) {
        return static_cast<std::uint8_t>(ReadRecordField(*bytes, f));
    };
    EventFacts e;
    e.index = index;
    e.month = byte(record::kDate1);
    e.day = byte(record::kDate2);
    e.hours = byte(record::kTime1);
    e.minutes = byte(record::kTime2);
    e.seconds = byte(record::kTime3);
    e.load = Percent(static_cast<std::uint16_t>(ReadRecordField(*bytes, record::kRawLoad)));
    const std::uint8_t status = byte(record::kStatus);
    e.sensorFault = status & record::kSensorFault;
    e.control = status & record::kControlEvent;
    e.block = status & record::kBlockEvent;
    e.relayProtection = status & record::kRelayProtection;
    return e;
}

}  // namespace keydec
