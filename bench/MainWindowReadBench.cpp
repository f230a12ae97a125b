// The main window's device read of a whole key through keydec-sim at 9600 bit/s, 8N1
// ("COM 2" and "Считать", offscreen): wall time against the line time of the same bytes, and
// the program's processor time (all its threads) against its wall time. Runs once.
//
//   QT_QPA_PLATFORM=offscreen build/bench/MainWindowReadBench

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "Modal.h"
#include "TApplication.h"
#include "app/Forms.h"
#include "app/U_main.h"
#include "bench/WholeKeyRead.h"
#include "platform/comm/CommOpen.h"
#include "tests/sim/SimProcess.h"

namespace {

using namespace keydec;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_MainWindowRead(benchmark::State& state) {
    const KeyImage key = bench::WholeKey();

    static int argc = 1;
    static char name[] = "MainWindowReadBench";
    static char* argv[] = {name, nullptr};
    static TApplication* app = new TApplication(argc, argv);
    (void)app;
    for (auto _ : state) {
        test::SimProcess sim(key, {});
        ModalSeam seam;
        Forms forms;
        Form_Main->Show();
        comm::MapCommPort(2, sim.DevicePath());
        Form_Main->bsSkinComboBox1.SetItemIndex(2);
        const double cpu0 = CpuSeconds();
        const auto start = Clock::now();
        Form_Main->bsSkinButton1.Click();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = CpuSeconds() - cpu0;
        comm::MapCommPort(2, "");
        if (!seam.messages.empty() || Form_Main->Key_Image != key) {
            state.SkipWithError("read failed");
            return;
        }
        bench::ReportRead(state, wall, cpu);
    }
}
BENCHMARK(BM_MainWindowRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
