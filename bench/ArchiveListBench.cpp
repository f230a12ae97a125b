// `keydec archive list` as a whole process over an archive of 1,000 read-outs of 100
// limiters, every image full (5,455 records), passport groups known for each; and the scan
// and overview alone, in process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "FullImage.h"
#include "archive/Archive.h"
#include "archive/Fleet.h"
#include "summary/SummaryTable.h"

namespace keydec {
namespace {

constexpr int kLimiters = 100;
constexpr int kReadouts = 10;

// Made once per run, removed at exit. Each read-out's first record differs from the one
// before, so every log counts as overwritten and the overloads are counted over all of it.
const std::filesystem::path& BenchArchive() {
    static const std::filesystem::path root = [] {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("keydec-archive-bench-" + std::to_string(::getpid()));
        const archive::Archive a(dir);
        const KeyImage full = FullBenchImage();
        for (int l = 0; l < kLimiters; ++l) {
            a.SaveInfo("0" + std::to_string(1000 + l), {"Кран " + std::to_string(l), "A5", "M5"});
            for (int r = 0; r < kReadouts; ++r) {
                ImageBuilder b(full);
                b.SetLimiterId(static_cast<std::uint16_t>(1000 + l));
                b.SetCycles(1, static_cast<std::uint16_t>(100 * r));
                b.SetEvent(0, EventRecord{{1, 1}, {0, 0, static_cast<std::uint8_t>(r)}, {}, 60000});
                a.Store(b.Image(), 1798020000 + 86400 * r);
            }
        }
        std::atexit([] { std::filesystem::remove_all(BenchArchive()); });
        return dir;
    }();
    return root;
}

int RunList(const std::filesystem::path& root) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string a0 = KEYDEC_CLI, a1 = "archive", a2 = "list";
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    std::string env0 = "LC_ALL=C", env1 = "KEYDEC_ARCHIVE=" + root.string();
    char* envp[] = {env0.data(), env1.data(), nullptr};
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, KEYDEC_CLI, &actions, nullptr, argv, envp) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

void BM_KeydecArchiveList(benchmark::State& state) {
    const std::filesystem::path& root = BenchArchive();
    for (auto _ : state) {
        if (RunList(root) != 0) {
            state.SkipWithError("keydec failed");
            break;
        }
    }
}
BENCHMARK(BM_KeydecArchiveList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanAndOverview(benchmark::State& state) {
    const archive::Archive a(BenchArchive());
    for (auto _ : state) {
        const auto listing = a.Scan();
        benchmark::DoNotOptimize(archive::Overview(listing, Today()));
    }
}
BENCHMARK(BM_ScanAndOverview)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace keydec

BENCHMARK_MAIN();
