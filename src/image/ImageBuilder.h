#pragma once
// Builds key images field by field, for tests and the bundled samples. Every setter writes
// through the field declarations of ImageLayout.h, so a builder image and a decoder agree by
// construction only where the declarations are right; tests check the bytes independently.

#include <array>
#include <cstddef>
#include <cstdint>

#include "image/ImageLayout.h"
#include "image/KeyImage.h"

namespace keydec {

// One event record as the limiter writes it.
struct EventRecord {
    std::array<std::uint8_t, 2> date{};    // two parts, e.g. month and day
    std::array<std::uint8_t, 3> time{};    // hours, minutes, seconds
    std::array<std::uint8_t, 3> period{};  // three parts
    std::uint16_t rawLoad = 0;
    std::uint8_t controlInputs = 0;
    std::uint8_t status = 0;  // bits as in record::kSensorFault and friends
};

class ImageBuilder {
public:
    ImageBuilder() = default;  // all zero, like a fresh key image
    explicit ImageBuilder(const KeyImage& start) : image_(start) {}

    // Setters return *this so calls chain. Bands are numbered 1 to 5 (Q1 to Q5); another band
    // number throws std::out_of_range.
    ImageBuilder& SetSignature();  // 0xAA 0x55
    ImageBuilder& SetVersion(std::uint8_t version);
    ImageBuilder& SetReadingDate(std::uint8_t first, std::uint8_t second, std::uint8_t hours,
                                 std::uint8_t minutes);
    ImageBuilder& SetLimiterId(std::uint16_t id);
    ImageBuilder& SetInstallDate(std::uint16_t yymm);  // stored as YY * 100 + MM
    ImageBuilder& SetCapacity(std::uint16_t capacity, std::uint8_t decimals);
    ImageBuilder& SetLoadScaleDivisor(std::uint16_t divisor);
    ImageBuilder& SetTransferCoefficient(std::uint16_t coefficient);
    ImageBuilder& SetSpan(std::uint16_t lower, std::uint16_t upper);
    ImageBuilder& SetLengthWord(std::uint16_t w);
    ImageBuilder& SetEngineHours(std::uint8_t hours, std::uint8_t minutes);
    ImageBuilder& SetLastOverload(std::uint8_t hours, std::uint8_t minutes);
    ImageBuilder& SetCycles(int band, std::uint16_t cycles);
    ImageBuilder& SetLoadTime(int band, std::uint16_t hours, std::uint8_t minutes);

    // Writes record number `index` without touching the length word; throws std::out_of_range
    // for an index of 5455 or more.
    ImageBuilder& SetEvent(std::size_t index, const EventRecord& event);
    // Writes the record after the last one the length word counts and counts it; throws
    // std::length_error when the image is full.
    ImageBuilder& AddEvent(const EventRecord& event);

    ImageBuilder& SetField(Field field, std::uint32_t value);  // little-endian, any field
    ImageBuilder& SetByte(std::size_t offset, std::uint8_t value);

    const KeyImage& Image() const { return image_; }

private:
    KeyImage image_{};
};

}  // namespace keydec
