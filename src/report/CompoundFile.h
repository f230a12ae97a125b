#pragma once
// A writer of compound files (the container of .xls and .doc files): version 3, 512-byte
// sectors, one stream in the root storage. The stream must be at least 4,096 bytes, so that
// it lives in regular sectors and the file needs no mini stream; a stream too big for a
// version 3 file (2 GiB and more) is refused with std::length_error. Past 109 FAT sectors
// (about 7 MB of stream) the FAT sectors are listed in DIFAT sectors.

#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>

namespace keydec {

inline constexpr std::size_t kCompoundSector = 512;
inline constexpr std::size_t kCompoundMinStream = 4096;

void WriteCompoundFile(std::ostream& out, std::u16string_view streamName,
                       std::span<const std::uint8_t> stream);

}  // namespace keydec
