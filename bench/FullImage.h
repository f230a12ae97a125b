/*
 * Sets fixed header fields and the counters of five bands, then adds pseudo-random events until
 * the length word reaches record::kMaxRecords. Dates and times stay within calendar and clock
 * ranges, while load, inputs and status take any bits.
 */
#pragma once
// A valid key image holding the most records there is room for (5,455).

#include <random>

#include "image/ImageBuilder.h"

namespace keydec {

inline KeyImage FullBenchImage() {
    ImageBuilder b;
    b.SetSignature().SetVersion(8).SetCapacity(2500, 2).SetLoadScaleDivisor(200);
    b.SetTransferCoefficient(4).SetSpan(1200, 14000);
    for (int band = 1; band <= 5; ++band) b.SetCycles(band, 1000 * band).SetLoadTime(band, 50, 30);
    // The fixed seed gives the same records in each run, so timings stay comparable.
    std::mt19937 gen(1);
    while (LengthWord(b.Image()) < record::kMaxRecords) {
        EventRecord e;
        e.date = {static_cast<std::uint8_t>(gen() % 12 + 1),
                  static_cast<std::uint8_t>(gen() % 28 + 1)};
        e.time = {static_cast<std::uint8_t>(gen() % 24), static_cast<std::uint8_t>(gen() % 60),
                  static_cast<std::uint8_t>(gen() % 60)};
        e.period = {static_cast<std::uint8_t>(gen() % 60), static_cast<std::uint8_t>(gen() % 60),
                    static_cast<std::uint8_t>(gen() % 60)};
        e.rawLoad = static_cast<std::uint16_t>(gen());
        e.controlInputs = static_cast<std::uint8_t>(gen());
        e.status = static_cast<std::uint8_t>(gen());
        b.AddEvent(e);
    }
    return b.Image();
}

}  // namespace keydec
