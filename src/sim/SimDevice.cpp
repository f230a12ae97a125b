#include "sim/SimDevice.h"

#include <array>

namespace keydec {

namespace {
constexpr std::array<std::uint8_t, 5> kReadCommand{0x01, 0x00, 0x00, 0x80, 0x00};
constexpr std::uint8_t kProbe = 0x00;
constexpr std::uint8_t kNextBlock = 0x02;
}  // namespace

SimDevice::SimDevice(const KeyImage& image, SimFaults faults) : image_(image), faults_(faults) {}

SimReply SimDevice::Feed(std::uint8_t byte) {
    if (faults_.silent) return {};
    if (commandBytes_ > 0) {
        if (byte == kReadCommand[commandBytes_]) {
            if (++commandBytes_ < kReadCommand.size()) return {};
            commandBytes_ = 0;
            next_ = 1;
            return Answer(0);
        }
        // Not the read command after all: take the byte afresh.
        commandBytes_ = 0;
    }
    if (byte == kReadCommand[0]) {
        commandBytes_ = 1;
        return {};
    }
    if (byte == kProbe) {
        SimReply r;
        r.kind = SimReply::Kind::Probe;
        r.bytes.push_back(faults_.probeAnswer.value_or(0x01));
        if (!faults_.probeAnswer)
            for (unsigned i = 0; i < faults_.probeExtra; ++i)
                r.bytes.push_back(static_cast<std::uint8_t>(0x80 + i));
        return r;
    }
    if (byte == kNextBlock && next_) {
        const unsigned j = *next_;
        ++*next_;
        return Answer(j);
    }
    return {};
}

SimReply SimDevice::Answer(unsigned request) {
    SimReply r;
    r.request = static_cast<int>(request);
    if (faults_.hangupAt && request >= *faults_.hangupAt) {
        r.kind = SimReply::Kind::Hangup;
        return r;
    }
    if (faults_.stopAt && request >= *faults_.stopAt) return r;
    if (request >= kBlocks) return r;  // nothing behind the last block

    r.kind = SimReply::Kind::Block;
    r.block = request;
    const auto* begin = image_.data() + std::size_t{request} * kBlockSize;
    r.bytes.assign(begin, begin + kBlockSize);
    if (request == 0 && faults_.badSignature) {
        r.bytes[0] = 0xAA;
        r.bytes[1] = 0x54;
    }
    if (faults_.longBlockAt && request == *faults_.longBlockAt) {
        r.bytes.push_back(0xFF);
        r.together = true;
    } else if (faults_.shortBlockAt && request == *faults_.shortBlockAt) {
        r.bytes.pop_back();
    } else if (faults_.strayByteAt && request == *faults_.strayByteAt) {
        r.bytes.insert(r.bytes.begin(), kStrayByte);
    }
    if (faults_.gap && request == faults_.gap->request && faults_.gap->afterByte < r.bytes.size()) {
        r.gapAfter = faults_.gap->afterByte;
        r.gapPause = faults_.gap->pause;
    }
    return r;
}

}  // namespace keydec
