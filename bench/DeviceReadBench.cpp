// A whole key (511 next-block requests) read through keydec-sim at 9600 bit/s, 8N1: wall time
// against the line time of the same bytes, and the reader's processor time against its wall
// time. One read takes over a minute, so each case runs once.
//
//   build/bench/DeviceReadBench

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "image/ImageBuilder.h"
#include "tests/sim/SimProcess.h"

namespace {

using namespace keydec;
using Clock = std::chrono::steady_clock;

// Bytes on the line for a whole key: probe, read command and 511 requests out; the probe
// answer and 512 blocks back. Ten bits a byte at 9600 bit/s.
constexpr double kLineBytes = 1 + 5 + 511 + 1 + 65536;
constexpr double kLineSeconds = kLineBytes * 10 / 9600;

KeyImage WholeKey() {
    KeyImage image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    return ImageBuilder(image).SetSignature().SetLengthWord(65535).Image();
}

void Report(benchmark::State& state, double wall, double cpu) {
    state.SetIterationTime(wall);
    state.counters["wall_s"] = wall;
    state.counters["line_s"] = kLineSeconds;
    state.counters["x_line"] = wall / kLineSeconds;
    state.counters["cpu_pct"] = 100 * cpu / wall;
}

void BM_KeydecRead(benchmark::State& state) {
    const KeyImage key = WholeKey();
    for (auto _ : state) {
        test::SimProcess sim(key, {});
        test::TempDir out;
        const auto start = Clock::now();
        const auto run = test::RunProgram({test::KeydecProgram(), "read", "--port",
                                           sim.DevicePath(), "-o", out / "key.512"});
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        if (run.status != 0 || sim.CountLog("request ") != 511) {
            state.SkipWithError(("read failed: " + run.err).c_str());
            return;
        }
        Report(state, wall, run.cpuSeconds);
    }
}
BENCHMARK(BM_KeydecRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
