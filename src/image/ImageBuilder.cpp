/*
 * Writes values into a key image at the offsets and widths their field declarations give. Every
 * setter ends in SetField, the one place that changes the image's bytes and checks the bounds.
 * Values are stored as given, without asking whether they make sense, so implausible images can be
 * built too. The number of event records is kept nowhere but in the image's own length word, which
 * AddEvent reads and advances.
 */
#include "image/ImageBuilder.h"

#include <stdexcept>

namespace keydec {

namespace {

// Turns band 1 to 5 into index 0 to 4. The range is checked while the number is still signed,
// since band 0 less one would become a huge std::size_t.
std::size_t BandIndex(int band) {
    if (band < 1 || band > static_cast<int>(header::kBands)) {
        throw std::out_of_range("load band must be 1 to 5");
    }
    return static_cast<std::size_t>(band - 1);
}

}  // namespace

// Stores the lowest byte first: 0x1234 in a two-byte field becomes 34 12. Bits above the field's
// width are dropped without an error, so 0x1FF in a one-byte field leaves FF.
ImageBuilder& ImageBuilder::SetField(Field field, std::uint32_t value) {
    // The offset is compared with the size before the subtraction, which would otherwise wrap
    // round. Widths above 4 are refused because shifting a 32-bit value by 32 or more is
    // undefined. All this comes before the first write, so a refused field leaves the image
    // unchanged.
    if (field.width == 0 || field.width > 4 || field.offset > image_.size() ||
        field.width > image_.size() - field.offset) {
        throw std::out_of_range("field outside the image");
    }
    for (std::size_t i = 0; i < field.width; ++i) {
        image_[field.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return *this;
}

ImageBuilder& ImageBuilder::SetByte(std::size_t offset, std::uint8_t value) {
    return SetField({offset, 1}, value);
}

ImageBuilder& ImageBuilder::SetSignature() {
    SetField(header::kSignature1, 0xAA);
    return SetField(header::kSignature2, 0x55);
}

ImageBuilder& ImageBuilder::SetVersion(std::uint8_t version) {
    return SetField(header::kFormatVersion, version);
}

// CheckPlausibility reads the first part as the month and the second as the day. Nothing is
// checked here, so 13 and 45 can be stored.
ImageBuilder& ImageBuilder::SetReadingDate(std::uint8_t first, std::uint8_t second,
                                           std::uint8_t hours, std::uint8_t minutes) {
    SetField(header::kReadingDate1, first);
    SetField(header::kReadingDate2, second);
    SetField(header::kReadingHours, hours);
    return SetField(header::kReadingMinutes, minutes);
}

ImageBuilder& ImageBuilder::SetLimiterId(std::uint16_t id) {
    return SetField(header::kLimiterId, id);
}

// The caller packs the value: April 2026 is 2604.
ImageBuilder& ImageBuilder::SetInstallDate(std::uint16_t yymm) {
    return SetField(header::kInstallDate, yymm);
}

ImageBuilder& ImageBuilder::SetCapacity(std::uint16_t capacity, std::uint8_t decimals) {
    SetField(header::kCapacity, capacity);
    return SetField(header::kCapacityDecimals, decimals);
}

ImageBuilder& ImageBuilder::SetLoadScaleDivisor(std::uint16_t divisor) {
    return SetField(header::kLoadScaleDivisor, divisor);
}

ImageBuilder& ImageBuilder::SetTransferCoefficient(std::uint16_t coefficient) {
    return SetField(header::kTransferCoefficient, coefficient);
}

ImageBuilder& ImageBuilder::SetSpan(std::uint16_t lower, std::uint16_t upper) {
    SetField(header::kSpanLower, lower);
    return SetField(header::kSpanUpper, upper);
}

// Neither compared with kMaxRecords nor with the records present. The next AddEvent writes at the
// index set here.
ImageBuilder& ImageBuilder::SetLengthWord(std::uint16_t w) {
    return SetField(header::kLengthWord, w);
}

ImageBuilder& ImageBuilder::SetEngineHours(std::uint8_t hours, std::uint8_t minutes) {
    SetField(header::kEngineHours, hours);
    return SetField(header::kEngineMinutes, minutes);
}

ImageBuilder& ImageBuilder::SetLastOverload(std::uint8_t hours, std::uint8_t minutes) {
    SetField(header::kOverloadHours, hours);
    return SetField(header::kOverloadMinutes, minutes);
}

ImageBuilder& ImageBuilder::SetCycles(int band, std::uint16_t cycles) {
    return SetField(header::Cycles(BandIndex(band)), cycles);
}

ImageBuilder& ImageBuilder::SetLoadTime(int band, std::uint16_t hours, std::uint8_t minutes) {
    // Worked out before either write, so a wrong band number throws with the hours and minutes
    // both untouched.
    const std::size_t b = BandIndex(band);
    SetField(header::LoadHours(b), hours);
    return SetField(header::LoadMinutes(b), minutes);
}

ImageBuilder& ImageBuilder::SetEvent(std::size_t index, const EventRecord& event) {
    if (index >= record::kMaxRecords) throw std::out_of_range("record outside the image");
    const std::size_t base = record::kFirst + record::kSize * index;
    // Record fields are declared relative to the start of a record, so the record's base is added
    // to the offset and the width is kept. Every member of EventRecord is written, and those left
    // at their default overwrite old contents with zero.
    auto put = [&](Field f, std::uint32_t v) { SetField({base + f.offset, f.width}, v); };
    put(record::kDate1, event.date[0]);
    put(record::kDate2, event.date[1]);
    put(record::kTime1, event.time[0]);
    put(record::kTime2, event.time[1]);
    put(record::kTime3, event.time[2]);
    put(record::kPeriod1, event.period[0]);
    put(record::kPeriod2, event.period[1]);
    put(record::kPeriod3, event.period[2]);
    put(record::kRawLoad, event.rawLoad);
    put(record::kControlInputs, event.controlInputs);
    put(record::kStatus, event.status);
    return *this;
}

// The length word is both the count and the index of the next free record: at 3, the event goes
// into record 3 and the word becomes 4. The record is written first, so the word does not count a
// record that is not there yet. The limit also keeps w + 1 within 16 bits.
ImageBuilder& ImageBuilder::AddEvent(const EventRecord& event) {
    const std::uint16_t w = LengthWord(image_);
    if (w >= record::kMaxRecords) throw std::length_error("no room for another event record");
    SetEvent(w, event);
    return SetLengthWord(static_cast<std::uint16_t>(w + 1));
}

}  // namespace keydec
