#pragma once
// The key images the window tests load, the same over every toolkit.

#include <cstdint>

#include "image/ImageBuilder.h"
#include "image/KeyImage.h"

namespace keydec::test {

// A key image that passes the summary's check, with `events` records.
inline KeyImage GoodImage(int events = 3, std::uint16_t limiterId = 4242) {
    ImageBuilder b;
    b.SetSignature().SetVersion(8).SetLimiterId(limiterId).SetCapacity(1250, 2);
    b.SetLoadScaleDivisor(100).SetTransferCoefficient(2).SetSpan(1000, 3000);
    for (int i = 0; i < events; ++i) {
        EventRecord e;
        e.date = {5, 12};
        e.time = {9, 7, static_cast<std::uint8_t>(i % 60)};
        e.rawLoad = 750;
        b.AddEvent(e);
    }
    return b.Image();
}

}  // namespace keydec::test
