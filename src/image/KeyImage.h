#pragma once
// The key image: a byte-for-byte copy of the 65,536-byte memory of the data key.
// 512 blocks of 128 bytes; signature 0xAA 0x55 at bytes 0 and 1; the length word (number of
// 12-byte event records from byte 70 on) at bytes 37-38. Multi-byte values are unsigned and
// little-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace keydec {

inline constexpr std::size_t kImageSize = 65536;
inline constexpr std::size_t kBlockSize = 128;
inline constexpr std::size_t kBlocks = kImageSize / kBlockSize;

// Value-initialised: all zero, as the image is before the first load or read.
using KeyImage = std::array<std::uint8_t, kImageSize>;

// The unsigned 16-bit value at bytes 37 and 38.
std::uint16_t LengthWord(const KeyImage& image);

// Blocks a device read fetches after block 0 for length word w: 1 to 511; nothing for w <= 4.
std::optional<unsigned> BlockCount(std::uint16_t w);

// Byte 0 is 0xAA and byte 1 is 0x55.
bool HasSignature(const KeyImage& image);

}  // namespace keydec
