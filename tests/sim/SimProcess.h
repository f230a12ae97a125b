#pragma once
// keydec-sim run as a child process, for the tests that talk to it over a real
// pseudo-terminal.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/KeyImage.h"
#include "tests/support/TempDir.h"

namespace keydec::test {

class SimProcess {
public:
    // Saves `image`, starts keydec-sim on it with `args` (and --verbose) and waits for the
    // device path it prints. Throws std::runtime_error when it does not come up.
    SimProcess(const KeyImage& image, std::vector<std::string> args);
    ~SimProcess();  // stops it if it still runs
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& DevicePath() const { return device_; }
    const std::filesystem::path& Dir() const { return dir_.Path(); }
    pid_t Pid() const { return pid_; }

    // Everything it has logged on standard error so far, one line per request.
    std::string Log() const;
    // Lines of the log that start with `prefix`.
    int CountLog(const std::string& prefix) const;

    // Waits for it to end by itself (up to `seconds`) and returns its exit status, or -1.
    int WaitExit(double seconds);
    // Asks it to stop (SIGTERM) and returns its exit status.
    int Stop();

private:
    TempDir dir_;
    pid_t pid_ = -1;
    int status_ = -1;
    std::string device_;
};

// The keydec-sim and keydec programs of this build.
std::string SimProgram();
std::string KeydecProgram();

struct ProgramRun {
    int status = -1;  // exit status, or 128 + the signal
    std::string out;
    std::string err;
    double cpuSeconds = 0;  // user and system time it used
};

// A program started with `env` ("NAME=value") added to the environment, its standard input
// /dev/null and its output kept. With `stderrOnTerminal` its standard error is a
// pseudo-terminal, as when run by hand.
class StartedProgram {
public:
    StartedProgram(std::vector<std::string> argv, const std::vector<std::string>& env = {},
                   bool stderrOnTerminal = false);
    ~StartedProgram();  // kills it if it was not waited for
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t Pid() const { return pid_; }
    // Waits for its end.
    ProgramRun Wait();

private:
    TempDir dir_;
    pid_t pid_ = -1;
    int terminal_ = -1;  // our end of its standard error, when that is a terminal
};

// Runs a program to its end; see StartedProgram.
ProgramRun RunProgram(std::vector<std::string> argv, const std::vector<std::string>& env = {},
                      bool stderrOnTerminal = false);

}  // namespace keydec::test
