#pragma once
// Where every field of the key image lies. Each header field and each event-record field is
// declared here once; the decoders read them through ReadField, never by bare offsets.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "image/KeyImage.h"

namespace keydec {

// A little-endian unsigned field of 1 to 4 bytes.
struct Field {
    std::size_t offset;
    std::size_t width;
};

// Reads a field from a byte range. Throws std::out_of_range when the field does not lie wholly
// inside the range, so a decoder can never read a byte outside the image.
std::uint32_t ReadField(std::span<const std::uint8_t> bytes, Field field);

// The header area: image bytes 0 to 69.
namespace header {
inline constexpr std::size_t kSize = 70;

inline constexpr Field kSignature1{0, 1};  // 0xAA
inline constexpr Field kSignature2{1, 1};  // 0x55
inline constexpr Field kFormatVersion{2, 1};
inline constexpr Field kReadingDate1{3, 1};
inline constexpr Field kReadingDate2{4, 1};
inline constexpr Field kReadingHours{5, 1};
inline constexpr Field kReadingMinutes{6, 1};
inline constexpr Field kLimiterId{7, 2};
inline constexpr Field kInstallDate{9, 2};  // YY * 100 + MM
inline constexpr Field kCapacity{13, 2};    // rated capacity, up to four decimal digits
inline constexpr Field kCapacityDecimals{17, 1};
inline constexpr Field kLoadScaleDivisor{19, 2};
// The summary shows the low byte alone; the event log divides by the whole word.
inline constexpr Field kTransferCoefficientLow{21, 1};
inline constexpr Field kTransferCoefficient{21, 2};
inline constexpr Field kSpanLower{23, 2};
inline constexpr Field kSpanUpper{25, 2};
inline constexpr Field kLengthWord{37, 2};
inline constexpr Field kEngineHours{39, 1};
inline constexpr Field kEngineMinutes{41, 1};
inline constexpr Field kOverloadHours{42, 1};
inline constexpr Field kOverloadMinutes{44, 1};

inline constexpr std::size_t kBands = 5;  // load bands Q1 to Q5
// Work cycles of band Q1 + b.
inline constexpr Field Cycles(std::size_t b) { return {45 + 2 * b, 2}; }
// Load time of band Q1 + b: whole hours, then minutes.
inline constexpr Field LoadHours(std::size_t b) { return {55 + 3 * b, 2}; }
inline constexpr Field LoadMinutes(std::size_t b) { return {57 + 3 * b, 1}; }
}  // namespace header

// One event record; offsets within the record.
namespace record {
inline constexpr std::size_t kFirst = 70;  // image offset of record 0
inline constexpr std::size_t kSize = 12;
// Whole records that fit in the image: record 5454 ends at byte 65,529.
inline constexpr std::size_t kMaxRecords = (kImageSize - kFirst) / kSize;

inline constexpr Field kDate1{0, 1};
inline constexpr Field kDate2{1, 1};
inline constexpr Field kTime1{2, 1};
inline constexpr Field kTime2{3, 1};
inline constexpr Field kTime3{4, 1};
inline constexpr Field kPeriod1{5, 1};
inline constexpr Field kPeriod2{6, 1};
inline constexpr Field kPeriod3{7, 1};
inline constexpr Field kRawLoad{8, 2};
inline constexpr Field kControlInputs{10, 1};
inline constexpr Field kStatus{11, 1};

// Bits of the status byte.
inline constexpr std::uint8_t kSensorFault = 0x20;
inline constexpr std::uint8_t kControlEvent = 0x10;  // column "Упр"
inline constexpr std::uint8_t kBlockEvent = 0x08;    // column "Блкр"
inline constexpr std::uint8_t kRelayProtection = 0x05;
}  // namespace record

// ReadField for the bytes of one record, inline for the decoders' inner loops: with a field
// declared above the check folds away; any other field outside the record still throws.
inline std::uint32_t ReadRecordField(std::span<const std::uint8_t, record::kSize> bytes,
                                     Field field) {
    if (field.width == 0 || field.width > 4 || field.offset > record::kSize ||
        field.width > record::kSize - field.offset) {
        return ReadField(std::span<const std::uint8_t>(bytes), field);  // throws
    }
    std::uint32_t value = 0;
    for (std::size_t i = field.width; i-- > 0;) value = (value << 8) | bytes[field.offset + i];
    return value;
}

// The 12 bytes of event record `index`, or nothing when the record would not lie wholly
// inside the image (index 5455 and above).
inline std::optional<std::span<const std::uint8_t, record::kSize>> RecordBytes(
    const KeyImage& image, std::size_t index) {
    if (index >= record::kMaxRecords) return std::nullopt;
    return std::span<const std::uint8_t, record::kSize>(
        image.data() + record::kFirst + record::kSize * index, record::kSize);
}

}  // namespace keydec
