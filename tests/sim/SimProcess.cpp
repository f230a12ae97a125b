/*
 * Starts programs as child processes with posix_spawn and collects their exit status and output.
 * StartedProgram runs a program to its end and returns all it wrote, while SimProcess keeps a
 * simulator running and learns its device path from the first line it prints. Both send output to
 * files in their own temporary directory, apart from the simulator's standard output, which is a
 * pipe, and standard error on a terminal. In both, a positive pid_ means a child not yet reaped,
 * and it goes back to -1 after the wait.
 */
#include "tests/sim/SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "image/ImageFile.h"

extern char** environ;

namespace keydec::test {

// The path is fixed by a macro when the tests are compiled. It ends up as argv[0], and posix_spawn
// does no PATH search.
std::string SimProgram() { return KEYDEC_SIM_PROGRAM; }
std::string KeydecProgram() { return KEYDEC_PROGRAM; }

namespace {

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

StartedProgram::StartedProgram(std::vector<std::string> argv, const std::vector<std::string>& env,
                               bool stderrOnTerminal) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    // The pointers refer into envStrings, so that vector must be complete before they are taken: a
    // later insertion could move the strings. posix_spawn expects both arrays to end with a null
    // pointer.
    std::vector<char*> cenv;
    for (auto& e : envStrings) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    int slave = -1;
    if (stderrOnTerminal && ::openpty(&terminal_, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    const std::string outPath = (dir_ / "out").string();
    const std::string errPath = (dir_ / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (stderrOnTerminal)
        posix_spawn_file_actions_adddup2(&actions, slave, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc =
        ::posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy by now. If ours stayed open, the terminal would never report its
    // end and the read loop in Wait() would hang.
    if (slave >= 0) ::close(slave);
    if (rc != 0) {
        // A constructor that throws gets no destructor call, so the terminal has to be closed
        // here.
        if (terminal_ >= 0) ::close(terminal_);
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

StartedProgram::~StartedProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // Reaps the killed child so that no zombie is left, and closes the terminal if there is
        // one.
        Wait();
    }
}

// Call this once: pid_ is -1 afterwards, and wait4 takes -1 to mean any child. A terminal is read
// to its end before the wait, whereas output files are read after it, when the program has
// finished writing.
ProgramRun StartedProgram::Wait() {
    ProgramRun run;
    if (terminal_ >= 0) {
        // Drained as it comes, so the program never blocks on a full terminal.
        for (;;) {
            char buf[4096];
            const ssize_t n = ::read(terminal_, buf, sizeof buf);
            // On Linux the read fails with EIO once no process holds the other end, so an error is
            // the normal way out. An interrupted read is tried again.
            if (n <= 0 && errno != EINTR) break;
            if (n > 0) run.err.append(buf, static_cast<std::size_t>(n));
        }
        ::close(terminal_);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the processor time of this child, where getrusage would add up all the
    // children waited for so far. The loop repeats a wait cut short by a signal.
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // An exit code is passed on as it is; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadAll(dir_ / "out");
    // The closed descriptor number is still in terminal_ and tells that err was already filled
    // from the terminal, so it is reset only after this test.
    if (terminal_ < 0) run.err = ReadAll(dir_ / "err");
    terminal_ = -1;
    return run;
}

ProgramRun RunProgram(std::vector<std::string> argv, const std::vector<std::string>& env,
                      bool stderrOnTerminal) {
    // The temporary lives until the end of the statement, so its directory is still there while
    // Wait() reads the output files.
    return StartedProgram(std::move(argv), env, stderrOnTerminal).Wait();
}

SimProcess::SimProcess(const KeyImage& image, std::vector<std::string> args) {
    const std::filesystem::path imagePath = dir_ / "sim.512";
    // The result converts to true on failure. The image has to be on disk before the simulator
    // starts, as its path is the first argument.
    if (SaveImageFile(imagePath, image)) throw std::runtime_error("cannot save the sim image");

    int out[2];
    // Close-on-exec keeps both pipe ends out of the child, except for the copy that dup2 makes as
    // its standard output.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> argv{SimProgram(), imagePath.string(), "--verbose"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    const std::string log = (dir_ / "sim.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = ::posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }

    // The first line on its standard output is the device path.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The path may arrive in pieces, so reading goes on until a newline. Polling in steps of 100
    // ms lets the deadline be checked even when nothing comes.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        // Zero means that the simulator has closed its output, usually by ending. This is seen at
        // once, without waiting for the deadline, because our own write end was closed after the
        // start.
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (line.find('\n') == std::string::npos) {
        // The destructor does not run when the constructor throws, so the child is stopped here.
        // Doing it before Log() also lets the message include what it logged on its way out.
        Stop();
        throw std::runtime_error("keydec-sim did not come up: " + Log());
    }
    device_ = line.substr(0, line.find('\n'));
}

SimProcess::~SimProcess() { Stop(); }

// Reads the file afresh on each call, so a test can follow the log while the simulator runs.
std::string SimProcess::Log() const {
    std::ifstream in(dir_ / "sim.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int SimProcess::CountLog(const std::string& prefix) const {
    std::istringstream in(Log());
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) ++n;
    return n;
}

// waitpid has no time limit, so it is polled every 10 ms. The child is checked before the clock,
// which means that even 0 seconds looks once. A child already reaped skips the loop and gives its
// remembered status.
int SimProcess::WaitExit(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (pid_ > 0) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

// Allows 10 seconds after SIGTERM before it turns to SIGKILL. Calling it again is harmless, as the
// destructor does after a test has stopped the simulator: with pid_ at -1 no signal is sent and
// the same status is returned.
int SimProcess::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (WaitExit(10) < 0) {
            ::kill(pid_, SIGKILL);
            WaitExit(10);
        }
    }
    return status_;
}

}  // namespace keydec::test
