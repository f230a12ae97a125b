/*
 * Pins down the byte layout of a key image from both sides: the readers that take the length word,
 * signature, fields and records out of it, and the builder that puts them in. The limits follow
 * from one sum: a 70-byte header and 12 bytes a record must fit into 65536 bytes, read in blocks
 * of 128.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "image/ImageBuilder.h"
#include "image/ImageLayout.h"
#include "image/KeyImage.h"

namespace keydec {
namespace {

TEST(BlockCount, FollowsTheLengthWord) {
    struct Case {
        std::uint16_t w;
        std::optional<unsigned> n;
    };
    // The result is the index of the last block, not a count: 15 records end at byte 250, in block
    // 1, and 16 end at byte 262, in block 2. Below 5 there is no value at all, rather than 0.
    const Case cases[] = {
        {0, std::nullopt}, {4, std::nullopt}, {5, 1u},      {15, 1u},     {16, 2u},
        {26, 2u},          {27, 3u},          {5454, 511u}, {5455, 511u}, {65535, 511u},
    };
    for (const Case& c : cases) EXPECT_EQ(BlockCount(c.w), c.n) << "w = " << c.w;
}

TEST(BlockCount, ReadsExactlyTheBlocksHoldingHeaderAndRecords) {
    // The counter is wider than the length word; a 16-bit one would wrap to 0 after 65535 and the
    // loop would not end.
    for (unsigned w = 5; w <= 65535; ++w) {
        // Adding 127 rounds up: w = 5 gives 257 / 128 = 2 blocks, so the last is 1. The cap of 512
        // blocks is the whole image.
        const unsigned needed = std::min(512u, (70 + 12 * w + 127) / 128);
        ASSERT_EQ(BlockCount(static_cast<std::uint16_t>(w)), needed - 1) << "w = " << w;
    }
}

TEST(KeyImage, LengthWordIsLittleEndianAtBytes37And38) {
    KeyImage image{};
    image[37] = 0x34;
    image[38] = 0x12;
    EXPECT_EQ(LengthWord(image), 0x1234);
}

TEST(KeyImage, SignatureNeedsBothBytes) {
    KeyImage image{};
    EXPECT_FALSE(HasSignature(image));
    image[0] = 0xAA;
    EXPECT_FALSE(HasSignature(image));
    image[1] = 0x55;
    EXPECT_TRUE(HasSignature(image));
    image[0] = 0x55;
    image[1] = 0xAA;
    EXPECT_FALSE(HasSignature(image));
}

TEST(ReadField, RefusesBytesOutsideTheRange) {
    KeyImage image{};
    image[65534] = 0x01;
    image[65535] = 0x02;
    EXPECT_EQ(ReadField(image, {65534, 2}), 0x0201u);
    EXPECT_THROW(ReadField(image, {65535, 2}), std::out_of_range);
    EXPECT_THROW(ReadField(image, {65536, 1}), std::out_of_range);
    // Offset plus length wraps round to 1 here, so a bounds check on that sum alone would let the
    // read through.
    EXPECT_THROW(ReadField(image, {static_cast<std::size_t>(-1), 2}), std::out_of_range);
}

TEST(RecordBytes, StopsAtTheLastWholeRecord) {
    KeyImage image{};
    const auto last = RecordBytes(image, 5454);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->data() - image.data(), 70 + 12 * 5454);
    // Six bytes remain after this record, too few for another 12; record 5455 would end at 65542.
    EXPECT_EQ(last->data() + last->size() - image.data(), 65530);
    EXPECT_FALSE(RecordBytes(image, 5455).has_value());
}

TEST(ImageBuilder, WritesFieldsAtTheirImageOffsets) {
    EventRecord e;
    e.date = {5, 12};
    e.time = {9, 7, 0};
    e.period = {1, 2, 3};
    e.rawLoad = 0x0102;
    e.controlInputs = 0xA5;
    e.status = 0x38;
    const KeyImage image = ImageBuilder()
                               .SetSignature()
                               .SetVersion(8)
                               .SetCapacity(1250, 2)
                               .SetCycles(1, 0x1122)
                               .SetCycles(5, 0x3344)
                               .SetLoadTime(5, 0x5566, 0x77)
                               .AddEvent({})
                               .AddEvent(e)
                               .Image();
    EXPECT_EQ(image[0], 0xAA);
    EXPECT_EQ(image[1], 0x55);
    EXPECT_EQ(image[2], 8);
    EXPECT_EQ(image[13] | image[14] << 8, 1250);
    EXPECT_EQ(image[17], 2);
    EXPECT_EQ(image[45], 0x22);
    EXPECT_EQ(image[46], 0x11);
    EXPECT_EQ(image[53], 0x44);
    EXPECT_EQ(image[54], 0x33);
    EXPECT_EQ(image[67], 0x66);
    EXPECT_EQ(image[68], 0x55);
    EXPECT_EQ(image[69], 0x77);
    EXPECT_EQ(LengthWord(image), 2);
    // Record 1 starts at 70 + 12 = 82. The empty event before it makes the record step count, and
    // the two-byte load lies low byte first.
    const std::uint8_t second[12] = {5, 12, 9, 7, 0, 1, 2, 3, 0x02, 0x01, 0xA5, 0x38};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(image[82 + i], second[i]) << "byte " << i;
}

TEST(ImageBuilder, RefusesBandsAndRecordsOutsideTheImage) {
    ImageBuilder b;
    EXPECT_THROW(b.SetCycles(0, 1), std::out_of_range);
    EXPECT_THROW(b.SetLoadTime(6, 1, 1), std::out_of_range);
    EXPECT_THROW(b.SetEvent(5455, {}), std::out_of_range);
    // The length word itself may exceed what fits. AddEvent then refuses to append, and must leave
    // the count as it was.
    b.SetLengthWord(5455);
    EXPECT_THROW(b.AddEvent({}), std::length_error);
    EXPECT_EQ(LengthWord(b.Image()), 5455);
}

}  // namespace
}  // namespace keydec
