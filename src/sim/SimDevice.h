#pragma once
// The reading device as seen from the line: it takes the bytes the reader sends and says what
// to send back. No I/O here; the pseudo-terminal side is in PtyLine.
//
// Dialogue: probe 0x00 -> 0x01; read command 0x01 0x00 0x00 0x80 0x00 -> block 0; each 0x02 ->
// the next block. A new read command starts over at block 0, so any number of reads can follow
// one another on the same line.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/KeyImage.h"

namespace keydec {

// Faults on demand. Requests are numbered within one read: 0 is the read command, j >= 1 the
// j-th next-block request after it.
struct SimFaults {
    std::optional<std::uint8_t> probeAnswer;  // answer the probe with this byte instead of 0x01
    bool silent = false;                      // answer nothing at all
    unsigned probeExtra = 0;                  // bytes sent after the 0x01 of the probe answer
    bool badSignature = false;                // block 0 goes out as 0xAA 0x54 ...
    std::optional<unsigned> stopAt;           // no answer from this request on
    std::optional<unsigned> longBlockAt;      // this request gets 129 bytes
    std::optional<unsigned> shortBlockAt;     // this request gets 127 bytes
    std::optional<unsigned> strayByteAt;      // a spurious byte goes out before this block
    std::optional<unsigned> hangupAt;         // the line is dropped when this request comes
    // A pause inside one answer, as a device or an adapter that stalls mid-block makes it.
    struct Gap {
        unsigned request = 0;
        unsigned afterByte = 0;  // bytes of the answer (the stray byte counts) before the pause
        std::chrono::microseconds pause{0};
    };
    std::optional<Gap> gap;
};

// The spurious byte of SimFaults::strayByteAt.
inline constexpr std::uint8_t kStrayByte = 0xE5;

// What one received byte leads to.
struct SimReply {
    enum class Kind { None, Probe, Block, Hangup };
    Kind kind = Kind::None;
    int request = -1;    // for Block and Hangup: 0 for the read command, j for the j-th request
    unsigned block = 0;  // for Block: the block number sent
    std::vector<std::uint8_t> bytes;
    // Sent in one piece, so that the reader finds all of it at once (a 129-byte answer must
    // never be seen at 128 on its way in).
    bool together = false;
    // The line goes quiet for `gapPause` after the first `gapAfter` bytes (SimFaults::gap).
    std::size_t gapAfter = 0;
    std::chrono::microseconds gapPause{0};
};

class SimDevice {
public:
    SimDevice(const KeyImage& image, SimFaults faults);

    SimReply Feed(std::uint8_t byte);

private:
    SimReply Answer(unsigned request);

    KeyImage image_;
    SimFaults faults_;
    unsigned commandBytes_ = 0;     // bytes of the read command matched so far
    std::optional<unsigned> next_;  // the request number the next 0x02 will have
};

}  // namespace keydec
