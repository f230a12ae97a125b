#pragma once
// SHA-256 of a byte range (FIPS 180-4), for naming read-outs by their content.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace keydec {

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes);

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace keydec
