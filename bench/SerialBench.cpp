// The port component over a pseudo-terminal, the far end played by this program.
//   Latency:    a byte written at the far end until OnDataReceived runs on the UI thread,
//               right after the previous one (the status worker is in its 50 ms sleep, but
//               the read worker that the handler's GetChar woke may find the byte first) and
//               after an idle gap (it already waits for the event).
//   Throughput: bytes through the component each way, with the default ring sizes and with
//               a larger receive ring.
//   Idle:       CPU time of the whole process while the port is open and the line idle.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/comm/CommOpen.h"
#include "platform/loop/MessageLoop.h"
#include "serial/CommPort.h"
#include "tests/support/PtyPair.h"

namespace keydec {
namespace {

using Clock = std::chrono::steady_clock;
using loop::MainLoop;

double CpuSeconds() { return std::chrono::duration<double>(testing::ProcessCpuTime()).count(); }

struct TOpenPort {
    testing::TPtyPair Pty;
    TCommPort Port;
    explicit TOpenPort(std::uint32_t InSize = 2048, std::uint32_t OutSize = 4096) {
        MainLoop().AttachToCurrentThread();
        comm::MapCommPort(9, Pty.Path);
        Port.SetComNumber(9);
        Port.SetIBuffSize(InSize);
        Port.SetOBuffSize(OutSize);
        Port.SetOpen(true);
    }
    ~TOpenPort() {
        Port.SetOpen(false);
        comm::MapCommPort(9, "");
    }
};

void Latency(benchmark::State& state) {
    const auto gap = std::chrono::milliseconds(state.range(0));
    TOpenPort open;
    bool arrived = false;
    open.Port.OnDataReceived = [&](TCommPort* port, std::uint32_t) {
        while (port->CharReady()) port->GetChar();
        arrived = true;
    };
    std::vector<double> samples;
    for (auto _ : state) {
        std::this_thread::sleep_for(gap);
        arrived = false;
        const auto start = Clock::now();
        open.Pty.Write("x");
        while (!arrived) {
            MainLoop().ProcessMessages();
            if (!arrived) MainLoop().WaitMessage();
        }
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e3);
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["worst_ms"] = samples.back();
}
BENCHMARK(Latency)->Arg(0)->Arg(80)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

void ReceiveThroughput(benchmark::State& state) {
    TOpenPort open(static_cast<std::uint32_t>(state.range(0)));
    constexpr std::size_t kChunk = 256 * 1024;
    const std::string data(kChunk, 'r');
    std::size_t got = 0;
    open.Port.OnDataReceived = [&](TCommPort* port, std::uint32_t) {
        char buf[4096];
        while (std::uint32_t n = port->GetBlock(buf, sizeof buf)) got += n;
    };
    for (auto _ : state) {
        got = 0;
        std::thread farEnd([&] { open.Pty.Write(data, std::chrono::seconds(60)); });
        while (got < kChunk) {
            MainLoop().ProcessMessages();
            if (got < kChunk) MainLoop().WaitMessage();
        }
        farEnd.join();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}
BENCHMARK(ReceiveThroughput)
    ->Arg(2048)
    ->Arg(32768)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void SendThroughput(benchmark::State& state) {
    TOpenPort open;
    constexpr std::size_t kChunk = 256 * 1024;
    const std::string data(kChunk, 's');
    for (auto _ : state) {
        std::size_t queued = 0, read = 0;
        char buf[65536];
        while (read < kChunk) {
            queued += open.Port.PutBlock(data.data() + queued,
                                         static_cast<std::uint32_t>(kChunk - queued));
            pollfd p{open.Pty.Master, POLLIN, 0};
            poll(&p, 1, 10);
            const ssize_t n = ::read(open.Pty.Master, buf, sizeof buf);
            if (n > 0) read += static_cast<std::size_t>(n);
            MainLoop().ProcessMessages();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}
BENCHMARK(SendThroughput)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void IdleCpu(benchmark::State& state) {
    TOpenPort open;
    for (auto _ : state) {
        const double cpu = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.counters["cpu_ms_per_s"] = (CpuSeconds() - cpu) * 1e3;
    }
}
BENCHMARK(IdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace keydec

BENCHMARK_MAIN();
