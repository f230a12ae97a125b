// `keydec events --json` on a full image as a whole process: start, load, decode, print; and
// `keydec --version`, the floor that starting a process sets. Besides the wall time, the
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

// Runs keydec and adds the CPU time it used to `cpuSeconds`; returns its wait status.
int RunKeydec(std::vector<std::string> args, const char* out, double& cpuSeconds) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), KEYDEC_CLI);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string env0 = "LC_ALL=C";
    char* envp[] = {env0.data(), nullptr};
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, KEYDEC_CLI, &actions, nullptr, argv.data(), envp) == 0) {
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        cpuSeconds += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

void ReportCpu(benchmark::State& state, double cpuSeconds) {
    state.counters["child_cpu_ms"] =
        benchmark::Counter(cpuSeconds * 1e3 / static_cast<double>(state.iterations()));
}

void BM_KeydecEventsJson(benchmark::State& state, const char* out) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("keydec-bench-" + std::to_string(::getpid()) + ".512");
    if (SaveImageFile(path, FullBenchImage())) {
        state.SkipWithError("cannot write the image");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        if (RunKeydec({"events", path.string(), "--json"}, out, cpu) != 0) {
            state.SkipWithError("keydec failed");
            break;
        }
    }
    ReportCpu(state, cpu);
    std::filesystem::remove(path);
}
BENCHMARK_CAPTURE(BM_KeydecEventsJson, to_dev_null, "/dev/null")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
