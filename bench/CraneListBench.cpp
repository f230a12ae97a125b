// `keydec archive list` and `keydec archive report` as whole processes over an archive of
// 10,000 read-outs of 1,000 limiters on 500 cranes (two limiters each, ten read-outs of each
// limiter, the second limiter's counters reset once), every image full (5,455 records), every
// crane with its record and passport groups; and the ledgers alone, in process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FullImage.h"
#include "archive/Archive.h"
#include "archive/CraneLedger.h"
#include "image/Sha256.h"
#include "report/Json.h"

namespace keydec {
namespace {

constexpr int kCranes = 500;
constexpr int kLimitersPerCrane = 2;
constexpr int kReadouts = 10;

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// on return.
void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Made once per run with plain writes (the archive's own writer syncs every file, which would
// make the set-up, not the list, the slow part), removed at exit.
const std::filesystem::path& BenchArchive() {
    // The initialiser runs on the first call only. The benchmarks call this before their loops, so
    // building the archive is not timed.
    static const std::filesystem::path root = [] {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("keydec-crane-bench-" + std::to_string(::getpid()));
        const archive::Archive a(dir);
        const KeyImage full = FullBenchImage();
        // An ofstream creates no directories, so this folder has to exist before the first crane
        // record is written.
        std::filesystem::create_directories(dir / archive::kCraneFolder);
        for (int c = 0; c < kCranes; ++c) {
            archive::CraneRecord record;
            record.number = std::to_string(100 + c);
            record.name = "Кран " + record.number;
            record.craneGroup = "A5";
            record.mechanismGroup = "M5";
            record.serviceYears = 20;
            for (int l = 0; l < kLimitersPerCrane; ++l) {
                // Ids run on without gaps: crane 0 has 1000 and 1001, crane 499 has 1998 and 1999.
                // All have four digits and fit the 16 bits SetLimiterId is given.
                const int id = 1000 + c * kLimitersPerCrane + l;
                const std::string name = "0" + std::to_string(id);
                record.limiters.push_back({name, {2000 + l * 20, 1, 1}});
                std::filesystem::create_directories(a.LimiterFolder(name));
                WriteText(a.LimiterFolder(name) / archive::kInfoFile,
                          WriteFlatJson({{"id", name}, {"crane", record.name}}));
                for (int r = 0; r < kReadouts; ++r) {
                    ImageBuilder b(full);
                    b.SetLimiterId(static_cast<std::uint16_t>(id));
                    // The second limiter's counters go down once: a reset.
                    const int count = l == 1 && r >= kReadouts / 2 ? r - kReadouts / 2 : r;
                    // For the second limiter r = 4 gives 401, r = 5 drops to 1 and r = 9 is back
                    // at 401; the first climbs from 1 to 901.
                    b.SetCycles(1, static_cast<std::uint16_t>(100 * count + 1));
                    // The r in the record's time keeps images apart where the counters repeat:
                    // read-outs 0 and 5 of the second limiter both count 1, yet differ in bytes
                    // and so in the hash in their file names.
                    b.SetEvent(
                        0, EventRecord{{1, 1}, {0, 0, static_cast<std::uint8_t>(r)}, {}, 60000});
                    const KeyImage image = b.Image();
                    // Read-outs are a day apart. The first limiter takes days 0 to 9 and the
                    // second days 10 to 19, so the two do not overlap in time; the 10 has to keep
                    // up with kReadouts for that to hold.
                    const std::time_t when = 1798020000 + 86400 * (r + 10 * l);
                    std::ofstream(
                        a.LimiterFolder(name) /
                            archive::ReadoutFileName(archive::LocalStamp(when), Sha256Hex(image)),
                        std::ios::binary)
                        .write(reinterpret_cast<const char*>(image.data()), image.size());
                }
            }
            // Written after the limiter loop, because the record lists the limiters gathered
            // there.
            WriteText(archive::CraneBook(dir).File(record.number),
                      archive::WriteCraneRecord(record));
        }
        std::atexit([] { std::filesystem::remove_all(BenchArchive()); });
        return dir;
    }();
    return root;
}

// Returns the raw wait status, which is 0 only when the program exited normally with code 0. It
// stays -1 if the spawn fails, so callers need just one comparison with 0.
int Run(const std::filesystem::path& root, std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Has to come before the pointers are collected: inserting moves the strings, and pointers
    // taken earlier would dangle.
    args.insert(args.begin(), KEYDEC_CLI);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string env0 = "LC_ALL=C", env1 = "KEYDEC_ARCHIVE=" + root.string();
    // This replaces the whole environment, so the caller's locale and archive setting do not reach
    // the child.
    char* envp[] = {env0.data(), env1.data(), nullptr};
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, KEYDEC_CLI, &actions, nullptr, argv.data(), envp) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

void BM_KeydecArchiveListCranes(benchmark::State& state) {
    const std::filesystem::path& root = BenchArchive();
    for (auto _ : state) {
        if (Run(root, {"archive", "list"}) != 0) {
            state.SkipWithError("keydec failed");
            break;
        }
    }
}
// The work is done in a child process, which this process's CPU time does not count, so wall time
// sets the iteration count.
BENCHMARK(BM_KeydecArchiveListCranes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeydecFleetPageCranes(benchmark::State& state) {
    const std::filesystem::path& root = BenchArchive();
    // The page lies beside the archive folder, not in it, so it does not become part of what is
    // being listed. Each pass names the same file.
    const std::string page =
        (root.parent_path() / ("fleet-" + std::to_string(::getpid()) + ".htm")).string();
    for (auto _ : state) {
        if (Run(root, {"archive", "report", "-o", page}) != 0) {
            state.SkipWithError("keydec failed");
            break;
        }
    }
    std::filesystem::remove(page);
}
BENCHMARK(BM_KeydecFleetPageCranes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanAndLedgers(benchmark::State& state) {
    const archive::Archive a(BenchArchive());
    for (auto _ : state) {
        const auto listing = a.Scan();
        // Declared inside the loop so that problems from one pass do not pile up in the next.
        std::vector<archive::Problem> problems;
        const auto cranes = archive::CraneBook(a.Root()).LoadAll(problems);
        benchmark::DoNotOptimize(archive::CraneOverview(listing, cranes, "."));
    }
}
BENCHMARK(BM_ScanAndLedgers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace keydec

BENCHMARK_MAIN();
