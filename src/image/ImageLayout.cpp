/*
 * Reads little-endian fields from raw bytes and checks the layout while compiling. The assertions
 * prove that the header fields, the record fields and the record area stay within their sizes, so
 * a wrong offset stops the build; ReadField repeats the test at run time for whatever range it is
 * given.
 */
#include "image/ImageLayout.h"

#include <initializer_list>
#include <stdexcept>

namespace keydec {

namespace {

constexpr bool Inside(std::initializer_list<Field> fields, std::size_t size) {
    for (const Field& f : fields) {
        if (f.width < 1 || f.width > 4 || f.offset + f.width > size) return false;
    }
    return true;
}

using namespace header;
// Only the last band is listed, since offsets grow with the band: LoadMinutes(4) is byte 57 + 12 =
// 69, the last of the header's 70.
static_assert(Inside({kSignature1,
                      kSignature2,
                      kFormatVersion,
                      kReadingDate1,
                      kReadingDate2,
                      kReadingHours,
                      kReadingMinutes,
                      kLimiterId,
                      kInstallDate,
                      kCapacity,
                      kCapacityDecimals,
                      kLoadScaleDivisor,
                      kTransferCoefficientLow,
                      kTransferCoefficient,
                      kSpanLower,
                      kSpanUpper,
                      kLengthWord,
                      kEngineHours,
                      kEngineMinutes,
                      kOverloadHours,
                      kOverloadMinutes,
                      Cycles(kBands - 1),
                      LoadHours(kBands - 1),
                      LoadMinutes(kBands - 1)},
                     header::kSize));
static_assert(Inside({record::kDate1, record::kDate2, record::kTime1, record::kTime2,
                      record::kTime3, record::kPeriod1, record::kPeriod2, record::kPeriod3,
                      record::kRawLoad, record::kControlInputs, record::kStatus},
                     record::kSize));
static_assert(record::kFirst == header::kSize);
static_assert(record::kFirst + record::kSize * record::kMaxRecords <= kImageSize);

}  // namespace

std::uint32_t ReadField(std::span<const std::uint8_t> bytes, Field field) {
    // Comparing the width with what is left after the offset avoids the sum offset + width, which
    // could wrap round.
    if (field.width == 0 || field.width > 4 || field.offset > bytes.size() ||
        field.width > bytes.size() - field.offset) {
        throw std::out_of_range("field outside the byte range");
    }
    std::uint32_t value = 0;
    // Goes from the highest byte down: the bytes 0x34, 0x12 give 0x12 first, then 0x1234.
    for (std::size_t i = field.width; i-- > 0;) value = (value << 8) | bytes[field.offset + i];
    return value;
}

}  // namespace keydec
