#pragma once
// What the two device-read benchmarks share: the key they read and the figures they report.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "image/ImageBuilder.h"

namespace keydec::bench {

// Bytes on the line for a whole key: probe, read command and 511 requests out; the probe
// answer and 512 blocks back. Ten bits a byte at 9600 bit/s.
inline constexpr double kLineBytes = 1 + 5 + 511 + 1 + 65536;
inline constexpr double kLineSeconds = kLineBytes * 10 / 9600;

// A key whose length word asks for every block.
inline KeyImage WholeKey() {
    KeyImage image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    return ImageBuilder(image).SetSignature().SetLengthWord(65535).Image();
}

// Wall time against line time, and processor time against wall time.
inline void ReportRead(benchmark::State& state, double wall, double cpu) {
    state.SetIterationTime(wall);
    state.counters["wall_s"] = wall;
    state.counters["line_s"] = kLineSeconds;
    state.counters["x_line"] = wall / kLineSeconds;
    state.counters["cpu_pct"] = 100 * cpu / wall;
}

}  // namespace keydec::bench
