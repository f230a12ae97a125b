/*
 * Answers questions about an image from its signature bytes and its length word.
 */
#include "image/KeyImage.h"

#include "image/ImageLayout.h"

namespace keydec {

std::uint16_t LengthWord(const KeyImage& image) {
    return static_cast<std::uint16_t>(ReadField(image, header::kLengthWord));
}

std::optional<unsigned> BlockCount(std::uint16_t w) {
    if (w <= 4) return std::nullopt;
    if (w >= record::kMaxRecords) return kBlocks - 1;
    // The block holding the byte just past the last record: w = 5 gives byte 130, so block 1. With
    // w = 4 the unsigned subtraction would wrap, hence the early return.
    return (12u * w - 58u) / 128u + 1u;
}

bool HasSignature(const KeyImage& image) {
    return ReadField(image, header::kSignature1) == 0xAA &&
           ReadField(image, header::kSignature2) == 0x55;
}

}  // namespace keydec
