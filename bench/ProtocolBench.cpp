// `keydec protocol` on a full image (5,455 records) as a whole process: start, load, decode
// both tables, compute, write the document. And the document alone, in process.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "FullImage.h"
#include "eventlog/EventLog.h"
#include "image/ImageFile.h"
#include "inspection/Protocol.h"

namespace keydec {
namespace {

// Times the command by spawning it, and the writer by calling it directly. The process benchmark
// saves the image to a temporary folder once, then each pass runs the child to its end and
// overwrites the same output file. The in-process one decodes both tables before its loop, so the
// passes time only the writing.
int RunKeydec(const std::string& image, const std::string& out) {
    std::string a0 = KEYDEC_CLI, a1 = "protocol", a2 = image, a3 = "--crane-group", a4 = "A5",
                a5 = "--mechanism-group", a6 = "M5", a7 = "-o", a8 = out;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(),
                    a5.data(), a6.data(), a7.data(), a8.data(), nullptr};
    std::string env0 = "LC_ALL=C";
    char* envp[] = {env0.data(), nullptr};
    pid_t pid;
    int status = -1;
    // posix_spawn returns an error number on failure, which leaves status at -1. After waitpid a
    // zero status means a normal exit with code 0, so callers need only compare with 0.
    if (posix_spawn(&pid, KEYDEC_CLI, nullptr, nullptr, argv, envp) == 0) waitpid(pid, &status, 0);
    return status;
}

void BM_KeydecProtocol(benchmark::State& state) {
    // The process id keeps simultaneous runs out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("keydec-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path image = dir / "full.512";
    // A true result means failure here.
    if (SaveImageFile(image, FullBenchImage())) {
        state.SkipWithError("cannot write the image");
        return;
    }
    for (auto _ : state) {
        if (RunKeydec(image.string(), (dir / "p.htm").string()) != 0) {
            state.SkipWithError("keydec failed");
            break;
        }
    }
    // Must come before remove_all, which deletes the measured file.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(dir / "p.htm"));
    std::filesystem::remove_all(dir);
}
// Wall time is needed: the child's work isn't in this process's own CPU time.
BENCHMARK(BM_KeydecProtocol)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveProtocol(benchmark::State& state) {
    const KeyImage image = FullBenchImage();
    ReportTable summary = MakeSummaryTable({2026, 1, 1});
    DecodeSummary(image, summary, ".");
    ReportTable events = MakeEventLogTable();
    RebuildEventLog(image, events);
    const ProtocolSource source{image,
                                summary,
                                events,
                                PassportGroup{LifeSubject::Crane, "A5"},
                                PassportGroup{LifeSubject::Mechanism, "M5"},
                                {2026, 1, 1},
                                "."};
    for (auto _ : state) {
        // A fresh stream each pass keeps the document from growing across passes.
        std::ostringstream out;
        SaveProtocol(source, out);
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_SaveProtocol)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace keydec

BENCHMARK_MAIN();
