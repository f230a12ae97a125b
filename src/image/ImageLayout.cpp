#include "image/ImageLayout.h"

#include <stdexcept>

namespace keydec {

std::uint32_t ReadField(std::span<const std::uint8_t> bytes, Field field) {
    if (field.width == 0 || field.width > 4 || field.offset > bytes.size() ||
        field.width > bytes.size() - field.offset) {
        throw std::out_of_range("field outside the byte range");
    }
    std::uint32_t value = 0;
    for (std::size_t i = field.width; i-- > 0;) value = (value << 8) | bytes[field.offset + i];
    return value;
}

std::optional<std::span<const std::uint8_t, record::kSize>> RecordBytes(const KeyImage& image,
                                                                        std::size_t index) {
    if (index >= record::kMaxRecords) return std::nullopt;
    return std::span<const std::uint8_t, record::kSize>(
        image.data() + record::kFirst + record::kSize * index, record::kSize);
}

}  // namespace keydec
