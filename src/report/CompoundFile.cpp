/*
 * Writes the header, then the stream, directory, FAT and DIFAT sectors, in one forward pass with
 * no seeking. So the size of each part and the number of its first sector are worked out before
 * the first byte goes out. Sector numbers leave the header out: sector 0 is the first sector of
 * the stream and begins at byte 512 of the file. The arguments are checked first, so a refused
 * call leaves the output untouched.
 */
#include "report/CompoundFile.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace keydec {

namespace {

constexpr std::uint32_t kFreeSect = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD,
                        kDifSect = 0xFFFFFFFC, kNoStream = 0xFFFFFFFF;
constexpr std::uint32_t kIdsPerSector = kCompoundSector / 4;
constexpr std::uint32_t kHeaderDifat = 109;

using Sector = std::array<std::uint8_t, kCompoundSector>;

// Low byte first whatever the byte order of the machine, which is why ids go through Put32 and not
// straight from memory.
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Fills one 128-byte directory entry. It relies on a zeroed buffer, since the terminator of the
// name and the fields not set here are never written, and on a name of at most 31 units, which it
// does not check.
void PutEntry(std::uint8_t* e, std::u16string_view name, std::uint8_t type, std::uint32_t child,
              std::uint32_t start, std::uint32_t size) {
    for (std::size_t i = 0; i < name.size(); ++i) Put16(e + 2 * i, name[i]);
    // The length is in bytes and counts the terminating zero: "Root Entry" has 10 units and gives
    // 22.
    Put16(e + 64, static_cast<std::uint16_t>(name.empty() ? 0 : (name.size() + 1) * 2));
    e[66] = type;
    e[67] = type == 0 ? 0 : 1;  // black: a tree of one node is trivially balanced
    Put32(e + 68, kNoStream);   // left sibling
    Put32(e + 72, kNoStream);   // right sibling
    Put32(e + 76, child);
    Put32(e + 116, start);
    Put32(e + 120, size);
}

void Write(std::ostream& out, const void* data, std::size_t n) {
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

}  // namespace

void WriteCompoundFile(std::ostream& out, std::u16string_view streamName,
                       std::span<const std::uint8_t> stream) {
    if (stream.size() < kCompoundMinStream)
        throw std::invalid_argument("compound file: the stream is shorter than 4,096 bytes");
    // This limit also keeps the 32-bit casts of the size and of the sector count below from losing
    // bits.
    if (stream.size() >= 0x80000000u)
        throw std::length_error("the workbook is too large for an .xls file (2 GiB and more)");
    // The name field has 64 bytes: 31 units of two bytes and the terminator.
    if (streamName.empty() || streamName.size() > 31)
        throw std::invalid_argument("compound file: a stream name has 1 to 31 characters");

    const auto streamSectors =
        static_cast<std::uint32_t>((stream.size() + kCompoundSector - 1) / kCompoundSector);
    // The FAT covers itself and the DIFAT, so grow both until they cover everything.
    std::uint32_t fatSectors = 0, difatSectors = 0;
    // For 4,096 bytes: 8 stream sectors and the directory make 9, which need one FAT sector; with
    // that one the total is 10, still one FAT sector, and the loop ends.
    for (;;) {
        const std::uint32_t total = streamSectors + 1 + fatSectors + difatSectors;
        const std::uint32_t fat = (total + kIdsPerSector - 1) / kIdsPerSector;
        // Rounded up at 127 ids a sector: 110 to 236 FAT sectors take one DIFAT sector, 237 take
        // two.
        const std::uint32_t difat =
            fat > kHeaderDifat ? (fat - kHeaderDifat + kIdsPerSector - 2) / (kIdsPerSector - 1) : 0;
        if (fat == fatSectors && difat == difatSectors) break;
        fatSectors = fat;
        difatSectors = difat;
    }
    const std::uint32_t dirSector = streamSectors;
    const std::uint32_t firstFat = dirSector + 1;
    const std::uint32_t firstDifat = firstFat + fatSectors;

    Sector header{};
    static constexpr std::uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(kSignature), std::end(kSignature), header.begin());
    Put16(&header[24], 0x003E);  // minor version
    Put16(&header[26], 0x0003);  // major version 3: 512-byte sectors
    Put16(&header[28], 0xFFFE);  // little-endian
    Put16(&header[30], 9);       // sector size 2^9
    Put16(&header[32], 6);       // mini sector size 2^6
    Put32(&header[44], fatSectors);
    Put32(&header[48], dirSector);
    Put32(&header[56], kCompoundMinStream);  // mini stream cut-off
    Put32(&header[60], kEndOfChain);         // no mini FAT
    Put32(&header[68], difatSectors ? firstDifat : kEndOfChain);
    Put32(&header[72], difatSectors);
    for (std::uint32_t i = 0; i < kHeaderDifat; ++i)
        Put32(&header[76 + 4 * i], i < fatSectors ? firstFat + i : kFreeSect);
    Write(out, header.data(), header.size());

    Write(out, stream.data(), stream.size());
    // Always less than a sector, so one block of zeros is enough: 4,100 bytes take 9 sectors, or
    // 4,608 bytes, and leave 508 to fill.
    const std::size_t tail = streamSectors * kCompoundSector - stream.size();
    if (tail > 0) {
        const Sector zeros{};
        Write(out, zeros.data(), tail);
    }

    Sector dir{};
    // Child 1 is the index of the stream's entry just below; the root has no mini stream, hence no
    // start sector.
    PutEntry(&dir[0], u"Root Entry", 5, 1, kEndOfChain, 0);
    PutEntry(&dir[128], streamName, 2, kNoStream, 0, static_cast<std::uint32_t>(stream.size()));
    // A directory sector holds four entries, so two unused ones fill it up.
    PutEntry(&dir[256], {}, 0, kNoStream, 0, 0);
    PutEntry(&dir[384], {}, 0, kNoStream, 0, 0);
    Write(out, dir.data(), dir.size());

    // The FAT: the stream's chain, then the directory, FAT and DIFAT sectors, then free.
    std::vector<std::uint32_t> fat(static_cast<std::size_t>(fatSectors) * kIdsPerSector, kFreeSect);
    // Each entry holds the number of the next sector: with 8 stream sectors, entry 0 holds 1 and
    // entry 7 ends the chain.
    for (std::uint32_t i = 0; i < streamSectors; ++i)
        fat[i] = i + 1 < streamSectors ? i + 1 : kEndOfChain;
    fat[dirSector] = kEndOfChain;
    for (std::uint32_t i = 0; i < fatSectors; ++i) fat[firstFat + i] = kFatSect;
    for (std::uint32_t i = 0; i < difatSectors; ++i) fat[firstDifat + i] = kDifSect;
    Sector sector;
    for (std::uint32_t s = 0; s < fatSectors; ++s) {
        for (std::uint32_t i = 0; i < kIdsPerSector; ++i)
            Put32(&sector[4 * i], fat[s * kIdsPerSector + i]);
        Write(out, sector.data(), sector.size());
    }

    // DIFAT sectors: 127 FAT sector numbers each, then the number of the next DIFAT sector.
    std::uint32_t listed = kHeaderDifat;
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        for (std::uint32_t i = 0; i + 1 < kIdsPerSector; ++i, ++listed)
            Put32(&sector[4 * i], listed < fatSectors ? firstFat + listed : kFreeSect);
        Put32(&sector[4 * (kIdsPerSector - 1)],
              d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
        Write(out, sector.data(), sector.size());
    }
}

}  // namespace keydec
