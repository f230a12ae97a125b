// `keydec events --json` on a full image as a whole process: start, load, decode, print.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "FullImage.h"
#include "image/ImageFile.h"

namespace keydec {
namespace {

int RunKeydec(const std::string& image, const char* out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string a0 = KEYDEC_CLI, a1 = "events", a3 = "--json";
    std::string a2 = image;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    std::string env0 = "LC_ALL=C";
    char* envp[] = {env0.data(), nullptr};
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, KEYDEC_CLI, &actions, nullptr, argv, envp) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

void BM_KeydecEventsJson(benchmark::State& state, const char* out) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("keydec-bench-" + std::to_string(::getpid()) + ".512");
    if (SaveImageFile(path, FullBenchImage())) {
        state.SkipWithError("cannot write the image");
        return;
    }
    for (auto _ : state) {
        if (RunKeydec(path.string(), out) != 0) {
            state.SkipWithError("keydec failed");
            break;
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK_CAPTURE(BM_KeydecEventsJson, to_dev_null, "/dev/null")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace keydec

BENCHMARK_MAIN();
