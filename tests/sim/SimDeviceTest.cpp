/*
 * Checks how a SimDevice answers a byte stream, and when the bytes of an answer reach the reader.
 * The device tests build a SimDevice from a numbered image and a set of SimFaults, feed it one
 * byte at a time and look at the SimReply that comes back for that byte. Order matters, because
 * 0x02 yields a block only after a complete read command. The schedule test needs no device: it
 * compares computed arrival times with times worked out by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sim/LineSchedule.h"
#include "sim/SimDevice.h"

namespace keydec {
namespace {

using Kind = SimReply::Kind;

// Fills the image so that a block served from the wrong offset shows up. With 128-byte blocks,
// byte 128 is 1 + 128 % 7 = 3 and byte 256 is 2 + 256 % 7 = 6, so neighbouring blocks differ in
// both the added number and the phase of the pattern.
KeyImage NumberedImage() {
    KeyImage image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i / kBlockSize + i % 7);
    // The first two bytes get fixed values after the loop, which would otherwise leave 0 and 1
    // there. The signature test relies on them.
    image[0] = 0xAA;
    image[1] = 0x55;
    return image;
}

// Returns one reply per byte, in order, so the reply at index i answers byte i and back() answers
// the last byte fed.
std::vector<SimReply> FeedAll(SimDevice& d, const std::vector<std::uint8_t>& bytes) {
    std::vector<SimReply> out;
    for (auto b : bytes) out.push_back(d.Feed(b));
    return out;
}

// The whole read command. The block comes as the reply to its fifth byte, and the four before it
// get no answer.
const std::vector<std::uint8_t> kRead{0x01, 0x00, 0x00, 0x80, 0x00};

// The ASSERT leaves only this helper, so the calling test carries on after a reply of the wrong
// kind. It does keep the block number and bytes of such a reply from being compared.
void ExpectBlock(const SimReply& r, const KeyImage& image, unsigned block) {
    ASSERT_EQ(r.kind, Kind::Block);
    EXPECT_EQ(r.block, block);
    const auto* begin = image.data() + block * kBlockSize;
    EXPECT_EQ(r.bytes, std::vector<std::uint8_t>(begin, begin + kBlockSize));
}

TEST(SimDevice, ProbeReadAndNextBlocksAgainAndAgain) {
    const KeyImage image = NumberedImage();
    SimDevice d(image, {});
    const SimReply probe = d.Feed(0x00);
    EXPECT_EQ(probe.kind, Kind::Probe);
    EXPECT_EQ(probe.bytes, std::vector<std::uint8_t>{0x01});

    // The second pass starts with block 3 already served and expects block 0 again, so a new read
    // command has to rewind the device.
    for (int read = 0; read < 2; ++read) {
        auto replies = FeedAll(d, kRead);
        // The zeros inside the command are not probes.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(replies[i].kind, Kind::None);
        ExpectBlock(replies[4], image, 0);
        for (unsigned j = 1; j <= 3; ++j) ExpectBlock(d.Feed(0x02), image, j);
    }
}

TEST(SimDevice, WholeImageThenNothing) {
    const KeyImage image = NumberedImage();
    SimDevice d(image, {});
    FeedAll(d, kRead);
    // Block 0 already went out as the answer to the read command, so the requests start at 1 and
    // the last one served is kBlocks - 1.
    for (unsigned j = 1; j < kBlocks; ++j) ASSERT_EQ(d.Feed(0x02).block, j);
    EXPECT_EQ(d.Feed(0x02).kind, Kind::None);
}

TEST(SimDevice, IgnoresWhatIsNotARequest) {
    const KeyImage image = NumberedImage();
    SimDevice d(image, {});
    EXPECT_EQ(d.Feed(0x02).kind, Kind::None);  // no read yet
    EXPECT_EQ(d.Feed(0x55).kind, Kind::None);
    // A broken command gives nothing; the byte that broke it counts on its own.
    FeedAll(d, {0x01, 0x00});
    // This zero still fits as the third byte of the command, hence no answer. The next zero stands
    // where 0x80 belongs, so it breaks the command and is answered as a probe.
    EXPECT_EQ(d.Feed(0x00).kind, Kind::None);
    EXPECT_EQ(d.Feed(0x00).kind, Kind::Probe);
    FeedAll(d, {0x01, 0x00, 0x00, 0x80});
    EXPECT_EQ(d.Feed(0x01).kind, Kind::None);  // starts a fresh command
    // The 0x01 above stood where the closing zero belongs. These four bytes complete the command
    // it began, so block 0 must come back without another 0x01.
    auto replies = FeedAll(d, {0x00, 0x00, 0x80, 0x00});
    ExpectBlock(replies.back(), image, 0);
}

// Runs the same exchange, a probe, a read command and three requests, once per fault. The
// positions in the faults count answers from 0, where 0 is the answer to the read command and 1 to
// 3 are those to the requests.
TEST(SimDevice, Faults) {
    const KeyImage image = NumberedImage();
    struct Case {
        const char* name;
        SimFaults faults;
        std::vector<std::uint8_t> probeAnswer;  // empty: no answer
        std::vector<std::size_t> sizes;         // answers to the read command and requests 1, 2, 3
        bool hangupAt2 = false;
    };
    SimFaults noKey;
    noKey.probeAnswer = 0x00;
    SimFaults silent;
    silent.silent = true;
    SimFaults extra;
    extra.probeExtra = 2;
    SimFaults stop;
    stop.stopAt = 2;
    // Position 0 is a real setting and differs from leaving stopAt unset: the probe is still
    // answered, but no block follows.
    SimFaults stop0;
    stop0.stopAt = 0;
    SimFaults longer;
    longer.longBlockAt = 1;
    SimFaults shorter;
    shorter.shortBlockAt = 0;
    SimFaults hangup;
    hangup.hangupAt = 2;
    SimFaults stray;
    stray.strayByteAt = 3;
    const Case cases[] = {
        {"no key", noKey, {0x00}, {128, 128, 128, 128}},
        {"silent", silent, {}, {0, 0, 0, 0}},
        {"extra probe bytes", extra, {0x01, 0x80, 0x81}, {128, 128, 128, 128}},
        {"stop at 2", stop, {0x01}, {128, 128, 0, 0}},
        {"stop at the read command", stop0, {0x01}, {0, 0, 0, 0}},
        {"129 bytes", longer, {0x01}, {128, 129, 128, 128}},
        {"127 bytes", shorter, {0x01}, {127, 128, 128, 128}},
        {"hang-up", hangup, {0x01}, {128, 128, 0, 0}, true},
        {"stray byte", stray, {0x01}, {128, 128, 128, 129}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDevice d(image, c.faults);
        EXPECT_EQ(d.Feed(0x00).bytes, c.probeAnswer);
        std::vector<std::size_t> sizes;
        // After the loop below, replies holds four entries whose index is the answer position used
        // in the faults.
        std::vector<SimReply> replies{FeedAll(d, kRead).back()};
        for (int j = 1; j <= 3; ++j) replies.push_back(d.Feed(0x02));
        for (const auto& r : replies) sizes.push_back(r.bytes.size());
        EXPECT_EQ(sizes, c.sizes);
        // A hang-up and a plain stop both leave zero bytes at position 2, so only the kind tells
        // them apart.
        EXPECT_EQ(replies[2].kind == Kind::Hangup, c.hangupAt2);
        // Two faults produce 129 bytes. The overlong block must be marked to go out together,
        // while the block with a stray byte must not be.
        for (const auto& r : replies)
            EXPECT_EQ(r.together, r.bytes.size() == 129 && !c.faults.strayByteAt);
    }
}

// The stray byte comes first and the block follows whole, at the line rate like any answer.
TEST(SimDevice, AStrayByteGoesOutBeforeTheBlock) {
    const KeyImage image = NumberedImage();
    SimFaults f;
    f.strayByteAt = 0;
    SimDevice d(image, f);
    const SimReply r = FeedAll(d, kRead).back();
    // Has to stop the test on a wrong size, since the lines below index the bytes and step past
    // the first one.
    ASSERT_EQ(r.bytes.size(), kBlockSize + 1);
    EXPECT_EQ(r.bytes[0], kStrayByte);
    EXPECT_EQ(std::vector<std::uint8_t>(r.bytes.begin() + 1, r.bytes.end()),
              std::vector<std::uint8_t>(image.begin(), image.begin() + kBlockSize));
    EXPECT_FALSE(r.together);
    // The fault names position 0 only, so the next answer is an ordinary block again.
    ExpectBlock(d.Feed(0x02), image, 1);
}

// The gap marks one answer only; the stray byte counts among its bytes.
TEST(SimDevice, AGapInsideOneAnswer) {
    const KeyImage image = NumberedImage();
    SimFaults f;
    f.strayByteAt = 2;
    f.gap = SimFaults::Gap{2, 128, std::chrono::milliseconds(30)};  // as --gap=2:128:30
    SimDevice d(image, f);
    std::vector<SimReply> replies{FeedAll(d, kRead).back()};
    for (int j = 1; j <= 3; ++j) replies.push_back(d.Feed(0x02));
    for (unsigned j = 0; j < replies.size(); ++j) {
        SCOPED_TRACE(j);
        // At position 2 the answer has 129 bytes, the stray one first. A gap after 128 of them
        // leaves just the last byte of the block behind the pause.
        EXPECT_EQ(replies[j].gapAfter, j == 2 ? 128u : 0u);
        EXPECT_EQ(replies[j].gapPause, std::chrono::milliseconds(j == 2 ? 30 : 0));
    }
    EXPECT_EQ(replies[2].bytes.size(), kBlockSize + 1);
}

// When each byte reaches the reader's port: paced, with pauses, through a bursting adapter.
TEST(LineSchedule, ByteArrivals) {
    using namespace std::chrono_literals;
    using Clock = AnswerTiming::Clock;
    const Clock::time_point t0{};
    // Turns offsets in microseconds from t0 into time points, so the expected times can be written
    // as plain numbers.
    const auto at = [&](std::initializer_list<int> us) {
        std::vector<Clock::time_point> v;
        for (int u : us) v.push_back(t0 + std::chrono::microseconds(u));
        return v;
    };
    struct Case {
        const char* name;
        AnswerTiming timing;
        std::vector<Clock::time_point> due;
    };
    // A byte is due one byte time after the one before it, plus any pause in between. With 1000 us
    // per byte and 7000 us after byte 2, byte 3 comes at 2000 + 7000 + 1000 = 10000. In the last
    // case the bytes are ready at 5000, 6000, 7000 and 8000, and ticks every 2500 us counted from
    // t0 deliver them at 5000, 7500, 7500 and 10000.
    const Case cases[] = {
        {"paced", {t0, 1000us, {}, {}, t0}, at({1000, 2000, 3000, 4000})},
        {"at once", {t0 + 5us, {}, {}, {}, t0}, at({5, 5, 5, 5})},
        {"a gap after byte 2", {t0, 1000us, {{2, 7000us}}, {}, t0}, at({1000, 2000, 10000, 11000})},
        {"two pauses", {t0, 1000us, {{1, 500us}, {3, 100us}}, {}, t0},
         at({1000, 2500, 3500, 4600})},
        // A tick that falls on a byte takes it; the others wait for the next one.
        {"bursts of 2.5 ms", {t0, 1000us, {}, 2500us, t0}, at({2500, 2500, 5000, 5000})},
        {"bursts from the adapter's own start", {t0 + 4000us, 1000us, {}, 2500us, t0},
         at({5000, 7500, 7500, 10000})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ByteArrivals(4, c.timing), c.due);
    }
}

// The fault changes the second byte sent, from 0x55 to 0x54. The bytes on either side and the
// caller's image must stay as they were.
TEST(SimDevice, BadSignatureOnlyOnTheLine) {
    const KeyImage image = NumberedImage();
    SimFaults f;
    f.badSignature = true;
    SimDevice d(image, f);
    const SimReply r = FeedAll(d, kRead).back();
    ASSERT_EQ(r.bytes.size(), kBlockSize);
    EXPECT_EQ(r.bytes[0], 0xAA);
    EXPECT_EQ(r.bytes[1], 0x54);
    EXPECT_EQ(r.bytes[2], image[2]);
    EXPECT_EQ(image[1], 0x55);
}

}  // namespace
}  // namespace keydec
