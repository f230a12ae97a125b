#pragma once
// The key image a fuzz input stands for: its bytes from byte 0 on, zero after them (a device
// read that stopped short leaves zeros behind a fresh image too). Inputs past 65,536 bytes
// are cut.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "image/KeyImage.h"

namespace keydec::fuzz {

inline KeyImage ImageFromInput(const std::uint8_t* data, std::size_t size) {
    KeyImage image{};
    std::copy_n(data, std::min(size, image.size()), image.begin());
    return image;
}

}  // namespace keydec::fuzz
