// keydec-gui timings: "Данные 2" pressed until the event-log table of a full key (5,455
// records) is painted, program start until the main window is painted, and the program's peak
// memory with both reports shown on that key. The last two run the program's start-up in a
// child process of this one (the child mode below), so each start is a real cold start.
// Windows are drawn offscreen unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "QtShims.h"
#include "TApplication.h"
#include "app/Forms.h"
#include "app/U_dat1.h"
#include "app/U_dat2.h"
#include "app/U_main.h"
#include "bench/FullKey.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string WriteFullKey(const QTemporaryDir& dir) {
    const std::string path = dir.filePath("full.512").toStdString();
    const keydec::KeyImage image = keydec::bench::FullKey();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    return path;
}

// Runs the event loop until `widget` has been painted once more.
void WaitForPaint(QWidget& widget) {
    struct Filter : QObject {
        bool painted = false;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted = true;
            return false;
        }
    } filter;
    widget.installEventFilter(&filter);
    while (!filter.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();  // the paint handler has run when the pass returns
    widget.removeEventFilter(&filter);
}

long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmHWM:" && status >> value) return value;
    }
    return -1;
}

// Child mode: "start IMAGE" or "memory IMAGE". Prints one number and exits.
int Child(int argc, char** argv) {
    const std::string mode = argv[2];
    keydec::TApplication application(argc, argv);
    keydec::Forms forms;
    keydec::StartProgram({"keydec-gui", argv[3]});
    WaitForPaint(keydec::QtOf(*keydec::Form_Main));
    if (mode == "start") {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                .count();
        std::printf("%lld\n", static_cast<long long>(ns));
        return 0;
    }
    keydec::Form_Main->bsSkinButton2.Click();
    WaitForPaint(*keydec::QtOf(keydec::Form_Dat1->AdvStringGrid_Dat1).viewport());
    keydec::Form_Dat2->Show();  // both reports on screen together
    WaitForPaint(*keydec::QtOf(keydec::Form_Dat2->AdvStringGrid_Dat2).viewport());
    std::printf("%ld\n", PeakResidentKiB());
    return 0;
}

// Runs this program in child mode; returns what it printed.
std::string RunChild(const char* mode, const std::string& image) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = "/proc/self/exe";
    std::vector<std::string> args = {self, "--child", mode, image};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    if (rc == 0) waitpid(pid, nullptr, 0);
    return text;
}

void BM_EventLogShown(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "keydec-gui-bench";
    static char* argv[] = {name, nullptr};
    keydec::TApplication application(argc, argv);
    keydec::Forms forms;
    keydec::Form_Main->Show();
    keydec::Form_Main->Key_Image = keydec::bench::FullKey();
    keydec::Form_Main->SetHeight(keydec::TForm_Main::kHeightFull);
    WaitForPaint(keydec::QtOf(*keydec::Form_Main));
    QWidget& cells = *keydec::QtOf(keydec::Form_Dat2->AdvStringGrid_Dat2).viewport();
    for (auto _ : state) {
        keydec::Form_Main->bsSkinButton3.Click();
        WaitForPaint(cells);
        state.PauseTiming();
        keydec::Form_Dat2->N2Click();
        WaitForPaint(keydec::QtOf(*keydec::Form_Main));
        state.ResumeTiming();
    }
    state.counters["rows"] = keydec::Form_Dat2->AdvStringGrid_Dat2.RowCount();
}
BENCHMARK(BM_EventLogShown)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StartToMainWindowPainted(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string image = WriteFullKey(dir);
    for (auto _ : state) {
        const auto start = Clock::now();
        const long long painted = std::atoll(RunChild("start", image).c_str());
        const auto elapsed = std::chrono::nanoseconds(painted) - start.time_since_epoch();
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}
BENCHMARK(BM_StartToMainWindowPainted)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_PeakMemoryBothReports(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string image = WriteFullKey(dir);
    long kib = 0;
    for (auto _ : state) kib = std::atol(RunChild("memory", image).c_str());
    state.counters["peak_rss_MB"] = static_cast<double>(kib) / 1024.0;
}
BENCHMARK(BM_PeakMemoryBothReports)->Unit(benchmark::kMillisecond)->Iterations(3);

// The offscreen platform says so each time a fixed-size window is shown.
void DropOffscreenNotices(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (!message.contains("does not support propagateSizeHints")) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(DropOffscreenNotices);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return Child(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
