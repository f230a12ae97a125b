/*
 * Derives each record from its index alone, with no random source, so repeated calls give the same
 * image.
 */
#pragma once
// The key the windows' timings use: a full event log (5,455 records) of varied records.

#include <cstdint>

#include "image/ImageBuilder.h"
#include "image/KeyImage.h"

namespace keydec::bench {

inline KeyImage FullKey() {
    ImageBuilder b;
    b.SetSignature().SetVersion(8).SetLimiterId(1473).SetCapacity(2500, 2);
    b.SetLoadScaleDivisor(100).SetTransferCoefficient(2).SetSpan(1000, 3000);
    for (unsigned i = 0; i < 5455; ++i) {
        EventRecord e;
        e.date = {static_cast<std::uint8_t>(1 + i % 28), static_cast<std::uint8_t>(1 + i % 12)};
        e.time = {static_cast<std::uint8_t>(i % 24), static_cast<std::uint8_t>(i % 60),
                  static_cast<std::uint8_t>((i * 7) % 60)};
        e.period = {0, static_cast<std::uint8_t>(i % 60), static_cast<std::uint8_t>(i % 57)};
        // Keeps the raw load below 2600: i = 70 gives 2590, and i = 71 wraps from 2627 to 27.
        e.rawLoad = static_cast<std::uint16_t>((i * 37) % 2600);
        // The cast keeps the low eight bits, so the values start again at i = 256.
        e.controlInputs = static_cast<std::uint8_t>(i);
        e.status = static_cast<std::uint8_t>(i % 64);
        b.AddEvent(e);
    }
    return b.Image();
}

}  // namespace keydec::bench
