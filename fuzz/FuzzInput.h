#pragma once
// Takes a fuzz input apart into the choices a target needs. Past the end of the input every
// byte reads as 0, so that any input, however short, describes one complete case.

#include <cstddef>
#include <cstdint>
#include <string>

namespace keydec::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }
    std::size_t Left() const { return pos_ < size_ ? size_ - pos_ : 0; }

    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t Word() {
        const std::uint8_t low = Byte();
        return static_cast<std::uint16_t>(low | Byte() << 8);
    }

    // A value in [0, n), n > 0.
    std::size_t Below(std::size_t n) { return (n <= 256 ? Byte() : Word()) % n; }

    // Up to n raw bytes, fewer at the end of the input.
    std::string Bytes(std::size_t n) {
        if (n > Left()) n = Left();
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace keydec::fuzz
