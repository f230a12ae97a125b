// A whole key (511 next-block requests) read through keydec-sim at 9600 bit/s, 8N1, as over a
// plain serial port and as through a USB adapter that hands bytes over every 16 ms: wall time
// against the line time of the same bytes, and the reader's processor time against its wall
// time. One read takes over a minute, so each case runs once.
//
//   build/bench/DeviceReadBench
//
// With KEYDEC_WIN64_EXE naming keydec.exe of the Windows build and WINEPREFIX a prefix made
// for it (build-win64/wine-prefix once its tests ran), the same read by keydec.exe under Wine,
// through Wine's serial driver, runs beside it; its processor time counts the Wine server's,
// which it restarts for that:
//
//   export WINEPREFIX=$PWD/build-win64/wine-prefix
//   KEYDEC_WIN64_EXE=build-win64/src/cli/keydec.exe build/bench/DeviceReadBench

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/WholeKeyRead.h"
#include "tests/sim/SimProcess.h"

namespace {

using namespace keydec;
using Clock = std::chrono::steady_clock;

// With `simArgs` for the simulator: none (a plain serial port), or --burst=16 (a USB adapter
// that hands bytes over every 16 ms).
void KeydecRead(benchmark::State& state, const std::vector<std::string>& simArgs) {
    const KeyImage key = bench::WholeKey();
    for (auto _ : state) {
        test::SimProcess sim(key, simArgs);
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
void BM_KeydecRead(benchmark::State& state) { KeydecRead(state, {}); }
void BM_KeydecReadInBursts(benchmark::State& state) { KeydecRead(state, {"--burst=16"}); }
BENCHMARK(BM_KeydecRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_KeydecReadInBursts)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

constexpr const char* kWine = "/usr/lib/wine/wine64";
constexpr const char* kWineServer = "/usr/lib/wine/wineserver";

// Processor seconds a process has used so far (user and system), from /proc.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field);  // utime, stime
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The prefix's Wine server, run by us in the foreground so that its time can be read.
class WineServer {
public:
    WineServer() {
        test::RunProgram({kWineServer, "-k"});
        char* argv[] = {const_cast<char*>(kWineServer), const_cast<char*>("-f"),
                        const_cast<char*>("-p"), nullptr};
        // Its output is not ours: on its way out it lists its objects.
        posix_spawn_file_actions_t quiet;
        ::posix_spawn_file_actions_init(&quiet);
        ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(&quiet, 1, 2);
        if (::posix_spawn(&pid_, kWineServer, &quiet, nullptr, argv, environ) != 0) pid_ = -1;
        ::posix_spawn_file_actions_destroy(&quiet);
        test::RunProgram({kWine, "cmd", "/c", "exit"}, {"WINEDEBUG=-all"});  // it is up
    }
    // The prefix's programs (services.exe and the like) end with it.
    ~WineServer() {
        test::RunProgram({kWineServer, "-k"});
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    double CpuSeconds() const { return pid_ > 0 ? ProcessCpuSeconds(pid_) : 0; }

private:
    pid_t pid_ = -1;
};

void BM_KeydecExeReadUnderWine(benchmark::State& state) {
    const char* exe = std::getenv("KEYDEC_WIN64_EXE");
    const char* prefix = std::getenv("WINEPREFIX");
    if (!exe || !prefix) {
        state.SkipWithError("KEYDEC_WIN64_EXE and WINEPREFIX are not set");
        return;
    }
    const KeyImage key = bench::WholeKey();
    for (auto _ : state) {
        WineServer server;
        test::SimProcess sim(key, {"--link", std::string(prefix) + "/dosdevices/com41"});
        test::TempDir out;
        const double serverBefore = server.CpuSeconds();
        const auto start = Clock::now();
        const auto run = test::RunProgram(
            {kWine, exe, "read", "--port", "COM41", "-o", (out / "key.512").string()},
            {"WINEDEBUG=-all"});
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const int requests = sim.CountLog("request ");
        if (run.status != 0 || requests != 511) {
            std::string err = run.err;
            std::replace(err.begin(), err.end(), '\n', ' ');
            state.SkipWithError(("read failed: status " + std::to_string(run.status) + ", " +
                                 std::to_string(requests) + " requests: " + err)
                                    .c_str());
            return;
        }
        const double serverCpu = server.CpuSeconds() - serverBefore;
        bench::ReportRead(state, wall, run.cpuSeconds + serverCpu);
        state.counters["server_cpu_pct"] = 100 * serverCpu / wall;
    }
}
BENCHMARK(BM_KeydecExeReadUnderWine)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
