// keydec on a full image as a whole process: `events --json` (start, load, decode, print), an
// extract of a month (`events --from/--to`) and `check`; `keydec --version`, and a C++ program
// that prints one line, the floors that starting a process sets. Besides the wall time, the
// counter child_cpu_ms gives the process's own CPU time (user and system), which other load
// on the machine disturbs less.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FullImage.h"
#include "image/ImageFile.h"

namespace keydec {
namespace {

// Runs `program` and adds the CPU time it used to `cpuSeconds`; returns its wait status.
int RunProgram(const char* program, std::vector<std::string> args, const char* out,
               double& cpuSeconds) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string env0 = "LC_ALL=C";
    char* envp[] = {env0.data(), nullptr};
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp) == 0) {
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        cpuSeconds += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

int RunKeydec(std::vector<std::string> args, const char* out, double& cpuSeconds) {
    return RunProgram(KEYDEC_CLI, std::move(args), out, cpuSeconds);
}

void ReportCpu(benchmark::State& state, double cpuSeconds) {
    state.counters["child_cpu_ms"] =
        benchmark::Counter(cpuSeconds * 1e3 / static_cast<double>(state.iterations()));
}

// keydec with `args` after the image of a full key, to /dev/null; `status` is the exit status
// that run should give.
void RunOnFullKey(benchmark::State& state, std::vector<std::string> args, int status = 0) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("keydec-bench-" + std::to_string(::getpid()) + ".512");
    if (SaveImageFile(path, FullBenchImage())) {
        state.SkipWithError("cannot write the image");
        return;
    }
    args.insert(args.begin() + 1, path.string());
    double cpu = 0;
    for (auto _ : state) {
        const int wait = RunKeydec(args, "/dev/null", cpu);
        if (!WIFEXITED(wait) || WEXITSTATUS(wait) != status) {
            state.SkipWithError("keydec failed");
            break;
        }
    }
    ReportCpu(state, cpu);
    std::filesystem::remove(path);
}

void BM_KeydecEventsJson(benchmark::State& state) { RunOnFullKey(state, {"events", "--json"}); }
BENCHMARK(BM_KeydecEventsJson)->Unit(benchmark::kMillisecond)->UseRealTime();

// A window of a month: the year walk, the choice and the extract's heading with the hash.
void BM_KeydecEventsWindow(benchmark::State& state) {
    RunOnFullKey(state, {"events", "--read-date", "2026-12-31", "--from", "2026-04-01", "--to",
                         "2026-04-30T23:59"});
}
BENCHMARK(BM_KeydecEventsWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The full key is not believable (its dates run every way): exit status 5.
void BM_KeydecCheck(benchmark::State& state) {
    RunOnFullKey(state, {"check", "--read-date", "2026-12-31"}, 5);
}
BENCHMARK(BM_KeydecCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: a C++ program that prints one line.
void BM_OneLineProgram(benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) {
        if (RunProgram(ONE_LINE, {}, "/dev/null", cpu) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    ReportCpu(state, cpu);
}
BENCHMARK(BM_OneLineProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeydecVersion(benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) {
        if (RunKeydec({"--version"}, "/dev/null", cpu) != 0) {
            state.SkipWithError("keydec failed");
            break;
        }
    }
    ReportCpu(state, cpu);
}
BENCHMARK(BM_KeydecVersion)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace keydec

BENCHMARK_MAIN();
