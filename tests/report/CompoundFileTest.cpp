/*
 * Checks WriteCompoundFile by writing a patterned stream into a string, reading it back with
 * CompoundFileStream and comparing the bytes. The XlsWalk filled on the way supplies the FAT and
 * DIFAT sector counts and the stream size held against each case. A second test checks that
 * refused arguments leave the output empty.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "XlsWalk.h"
#include "report/CompoundFile.h"

namespace keydec {
namespace {

std::string Compound(const std::vector<std::uint8_t>& stream) {
    std::ostringstream out;
    WriteCompoundFile(out, u"Workbook", stream);
    return out.str();
}

// Without i / 512 the bytes would repeat every 256, so all sectors would be alike and swapped ones
// would go unnoticed. With it, byte 0 is 0 and byte 512 is 1.
std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> v(size);
    for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + i / 512);
    return v;
}

std::string Bytes(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

TEST(CompoundFile, StreamsAroundFatAndDifatBoundariesReadBack) {
    // Sizes in sectors where the FAT grows a sector (total 128, 256) and where the 109
    // header slots run out (13,842 stream sectors fill them exactly, one more needs DIFAT).
    const struct {
        // 253 * 512 bytes take 253 sectors; with one directory sector and 2 FAT sectors they fill
        // 2 * 128 entries, so one byte more needs a third FAT sector.
        std::size_t bytes;
        std::uint32_t fat, difat;
    } cases[] = {
        {4096, 1, 0},      {4097, 1, 0},          {126 * 512, 1, 0},     {126 * 512 + 1, 2, 0},
        {253 * 512, 2, 0}, {253 * 512 + 1, 3, 0}, {13842 * 512, 109, 0}, {13842 * 512 + 1, 110, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<std::uint8_t> stream = Pattern(c.bytes);
        const std::string file = Compound(stream);
        test::XlsWalk walk;
        EXPECT_EQ(test::CompoundFileStream(file, walk), Bytes(stream));
        EXPECT_EQ(walk.fatSectors, c.fat);
        EXPECT_EQ(walk.difatSectors, c.difat);
        EXPECT_EQ(walk.streamSize, c.bytes);
    }
}

TEST(CompoundFile, RefusesStreamsItCannotHold) {
    std::ostringstream out;
    EXPECT_THROW(WriteCompoundFile(out, u"Workbook", Pattern(4095)), std::invalid_argument);
    EXPECT_THROW(WriteCompoundFile(out, u"", Pattern(4096)), std::invalid_argument);
    EXPECT_THROW(WriteCompoundFile(out, std::u16string(32, u'x'), Pattern(4096)),
                 std::invalid_argument);
    EXPECT_TRUE(out.str().empty()) << "nothing written before the checks";
}

}  // namespace
}  // namespace keydec
