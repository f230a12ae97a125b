// A whole key (511 next-block requests) read through keydec-sim at 9600 bit/s, 8N1: wall time
// against the line time of the same bytes, and the reader's processor time against its wall
// time. One read takes over a minute, so each case runs once.
//
//   build/bench/DeviceReadBench

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/WholeKeyRead.h"
#include "tests/sim/SimProcess.h"

namespace {

using namespace keydec;
using Clock = std::chrono::steady_clock;

void BM_KeydecRead(benchmark::State& state) {
    const KeyImage key = bench::WholeKey();
    for (auto _ : state) {
        test::SimProcess sim(key, {});
        test::TempDir out;
        const auto start = Clock::now();
        const auto run = test::RunProgram(
            {test::KeydecProgram(), "read", "--port", sim.DevicePath(), "-o", out / "key.512"});
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        if (run.status != 0 || sim.CountLog("request ") != 511) {
            state.SkipWithError(("read failed: " + run.err).c_str());
            return;
        }
        bench::ReportRead(state, wall, run.cpuSeconds);
    }
}
BENCHMARK(BM_KeydecRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
