// keydec-sim as a program, over a real pseudo-terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "image/ImageFile.h"
#include "tests/sim/SimProcess.h"

// POSIX leaves it to the program to declare this. It goes to posix_spawn below, so that the child
// gets the test's environment.
extern char** environ;

namespace keydec::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Byte i is i * 7 cut to eight bits, so byte 37 is 259 - 256 = 3, and the first two bytes are then
// overwritten. Neighbouring blocks differ: block 1 starts at byte 128 with 896 cut to 0x80.
KeyImage DemoImage() {
    KeyImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
    image[0] = 0xAA;
    image[1] = 0x55;
    return image;
}

// Block b runs from b * kBlockSize up to but not including the start of the next, so block 1 is
// bytes 128 to 255. There is no range check; b has to lie within the image.
Bytes Block(const KeyImage& image, unsigned b) {
    return Bytes(image.begin() + b * kBlockSize, image.begin() + (b + 1) * kBlockSize);
}

// The reader's end of the line, opened as a plain raw port.
class Port {
public:
    explicit Port(const std::string& path, speed_t speed = B9600) {
        // O_NOCTTY keeps the line from becoming the test's controlling terminal, and O_CLOEXEC
        // keeps programs started later from holding it open. On failure fd_ stays negative, which
        // IsOpen reports.
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return;
        termios t{};
        ::tcgetattr(fd_, &t);
        // Without raw mode the terminal layer would echo, translate line ends and wait for whole
        // lines, which spoils binary data.
        cfmakeraw(&t);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    ~Port() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // A failed assertion leaves only this method; the calling test is marked as failed but goes
    // on.
    void Send(const Bytes& b) { ASSERT_EQ(::write(fd_, b.data(), b.size()), ssize_t(b.size())); }
    // Reads until `n` bytes came or nothing more comes for `quiet` seconds. Sets `hungUp`
    // when the far end has gone away.
    Bytes Receive(std::size_t n, double quiet = 0.5) {
        Bytes got;
        while (got.size() < n) {
            pollfd p{fd_, POLLIN, 0};
            // The quiet time starts again after each piece, so it limits the gap between bytes and
            // not the whole transfer.
            if (::poll(&p, 1, static_cast<int>(quiet * 1000)) <= 0) break;
            std::uint8_t buf[512];
            const ssize_t r = ::read(fd_, buf, sizeof buf);
            if (r <= 0) {
                hungUp = true;
                break;
            }
            // The result can be longer than n: with n = 1 and three bytes waiting, all three are
            // returned. Comparing the whole result therefore also shows surplus bytes.
            got.insert(got.end(), buf, buf + r);
        }
        return got;
    }
    // Stays set once a read has failed or returned nothing; a mere timeout leaves it alone.
    bool hungUp = false;

private:
    int fd_ = -1;
};

// The simulator answers this byte with 0x01, the five bytes of kRead with block 0, and a kNext
// after that with the following block.
const Bytes kProbe{0x00};
const Bytes kRead{0x01, 0x00, 0x00, 0x80, 0x00};
const Bytes kNext{0x02};

TEST(KeydecSim, ServesReadAfterReadOnTheSameLine) {
    const KeyImage image = DemoImage();
    SimProcess sim(image, {"--no-pace"});
    ASSERT_TRUE(sim.DevicePath().starts_with("/dev/pts/")) << sim.DevicePath();
    // The reader closes and reopens its port between reads; the line stays.
    for (int read = 0; read < 2; ++read) {
        Port port(sim.DevicePath());
        ASSERT_TRUE(port.IsOpen());
        port.Send(kProbe);
        EXPECT_EQ(port.Receive(1), Bytes{0x01});
        port.Send(kRead);
        EXPECT_EQ(port.Receive(kBlockSize), Block(image, 0));
        for (unsigned j = 1; j <= 2; ++j) {
            port.Send(kNext);
            EXPECT_EQ(port.Receive(kBlockSize), Block(image, j));
        }
    }
    // Both rounds send four commands, but only two log lines with this text are expected from
    // each, which makes four.
    EXPECT_EQ(sim.CountLog("request "), 4);
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(KeydecSim, PacesAtTheSpeedThePortSet) {
    const KeyImage image = DemoImage();
    SimProcess sim(image, {});
    // Five command bytes in and 128 out, ten bits each. Lower bounds only: a loaded machine
    // can only make it slower.
    for (const auto& [speed, bitsPerSecond] : {std::pair{B9600, 9600}, std::pair{B4800, 4800}}) {
        // The same simulator serves both speeds, so it has to follow what the port sets on the
        // line and not a speed fixed at its start.
        Port port(sim.DevicePath(), speed);
        const auto start = Clock::now();
        port.Send(kRead);
        EXPECT_EQ(port.Receive(kBlockSize).size(), kBlockSize);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // 5 + 128 = 133 bytes of ten bits take about 0.139 s at 9600 and 0.277 s at 4800.
        EXPECT_GE(seconds, 133 * 10.0 / bitsPerSecond) << bitsPerSecond;
    }
}

// A reader that was killed leaves its exclusive claim on the line behind; the line must not
// stay closed to everyone else (root is let through anyway, so ask the line itself).
TEST(KeydecSim, ForgetsTheClaimOfAReaderThatWentAway) {
    SimProcess sim(DemoImage(), {"--no-pace"});
    {
        Port port(sim.DevicePath());
        ASSERT_TRUE(port.IsOpen());
        // The port is closed without giving the claim back. The flag belongs to the line and not
        // to the descriptor, so it outlasts the close.
        ASSERT_EQ(::ioctl(port.Fd(), TIOCEXCL), 0);
    }
    Port again(sim.DevicePath());
    ASSERT_TRUE(again.IsOpen());
    // Starts as set so that the loop asks the line at least once; the simulator may take a moment
    // to notice that the reader has gone.
    int exclusive = 1;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (exclusive != 0 && Clock::now() < deadline) {
        ASSERT_EQ(::ioctl(again.Fd(), TIOCGEXCL, &exclusive), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(exclusive, 0);
}

TEST(KeydecSim, KeepsItsLinkWhileRunning) {
    TempDir dir;
    const std::filesystem::path link = dir / "com2";
    {
        // A stale link from a killed run is taken over.
        std::filesystem::create_symlink("/nonexistent", link);
        SimProcess sim(DemoImage(), {"--no-pace", "--link", link.string()});
        ASSERT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), sim.DevicePath());
        Port port(link.string());
        port.Send(kProbe);
        EXPECT_EQ(port.Receive(1), Bytes{0x01});
        EXPECT_EQ(sim.Stop(), 0);
        // symlink_status looks at the link itself. A plain exists would follow it and also answer
        // false for a link left pointing at a device that is gone.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    }
}

// The list is taken by value, so the program's path can be put in front without changing the
// caller's arguments.
int RunSim(std::vector<std::string> args) {
    args.insert(args.begin(), SimProgram());
    return RunProgram(args).status;
}

TEST(KeydecSim, ShowsItsVersionAndOptions) {
    const ProgramRun version = RunProgram({SimProgram(), "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("keydec-sim ") + KEYDEC_VERSION + "\n");
    const ProgramRun help = RunProgram({SimProgram(), "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--burst=MS", "--gap=J:K:MS", "--stray-byte=J", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

TEST(KeydecSim, RefusesBadArgumentsAndLeavesFilesAlone) {
    TempDir dir;
    const std::string image = (dir / "key.512").string();
    // The temporary stream is destroyed at the end of the statement, so the bytes are on file
    // before a simulator is started.
    std::ofstream(image, std::ios::binary) << "short";
    const std::string file = (dir / "taken").string();
    std::ofstream(file) << "mine";
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Refused arguments end with 2, a missing image or a link path that is taken with 1. The gap
    // rows go through the parts of J:K:MS: the last one left out, K of 0, J of 512, MS of 0.
    const Case cases[] = {
        {{}, 2},
        {{image, "--frobnicate"}, 2},
        {{image, "--stop-at=512"}, 2},
        {{image, "--stop-at="}, 2},
        {{image, "--probe-answer=01"}, 2},
        {{image, "--probe-answer=1x"}, 2},
        {{image, "--silent", "--bad-signature"}, 2},
        {{image, "--link"}, 2},
        {{image, "--gap=1:128"}, 2},
        {{image, "--gap=1:0:5"}, 2},
        {{image, "--gap=512:1:5"}, 2},
        {{image, "--gap=1:1:0"}, 2},
        {{image, "--burst=0"}, 2},
        {{image, "--burst"}, 2},
        {{(dir / "missing.512").string()}, 1},
        {{image, "--link", file}, 1},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(RunSim(c.args), c.status) << joined;
    }
    // The file given as the link path must still hold its own text, neither replaced by a link nor
    // removed.
    std::ifstream in(file);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "mine");
}

// keydec-sim with its log going into a pipe that nobody reads, the way a terminal that was
// closed or a pager that quit would leave it.
class UnreadSim {
public:
    UnreadSim(const std::filesystem::path& image, const std::filesystem::path& link) {
        int out[2];
        // The pipe ends close by themselves in the child on exec. Only the copies made by adddup2
        // survive, as its standard output and error, so the child does not hold the reading ends
        // itself.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(log_, O_CLOEXEC) != 0) return;
        std::vector<std::string> argv{SimProgram(), image.string(), "--no-pace",
                                      "--verbose",  "--link",       link.string()};
        std::vector<char*> cargv;
        // The pointers go into the strings of argv, which therefore must not change before the
        // spawn; the list has to end with a null pointer.
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, log_[1], STDERR_FILENO);
        ::posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, cargv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(log_[1]);
        char buf[256];
        pollfd p{out[0], POLLIN, 0};
        // The simulator prints its device path as its first line. The path stays empty if nothing
        // comes within ten seconds, which the test checks.
        if (::poll(&p, 1, 10'000) > 0) {
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n > 0) device_.assign(buf, std::string_view(buf, n).find('\n'));
        }
        ::close(out[0]);
    }
    ~UnreadSim() {
        // WaitExit sets pid_ to -1 once the child is reaped. Without this check kill would get -1,
        // which means every process the test may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(log_[0]);
    }
    const std::string& DevicePath() const { return device_; }
    pid_t Pid() const { return pid_; }
    // Its exit status once it has ended, within `seconds`; -1 if it has not.
    int WaitExit(double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            int status = 0;
            // WNOHANG makes this a look and not a wait. It comes before the deadline check, so
            // even a time of zero looks once.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // Death by signal becomes 128 plus its number, for example 143 for SIGTERM (15),
                // so it cannot pass for a clean exit with 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    pid_t pid_ = -1;
    // The reading end stays open and unread until the destructor. If it were closed, writing to
    // the log would fail instead of blocking once the pipe is full.
    int log_[2] = {-1, -1};
    std::string device_;
};

// A stop ends it at once and takes its link away, also while it is stuck writing: to a line
// whose reader has stopped reading, or to a log that nobody reads.
TEST(KeydecSim, StopsAtOnceWhileNobodyReadsItsOutput) {
    TempDir dir;
    const std::filesystem::path image = dir / "key.512";
    ASSERT_FALSE(SaveImageFile(image, DemoImage()));
    Bytes wholeRead = kRead;
    // kRead brings the first block and each 0x02 one more, so kBlocks - 1 of them complete the
    // image.
    wholeRead.insert(wholeRead.end(), kBlocks - 1, 0x02);
    for (const int signal : {SIGTERM, SIGINT}) {
        for (const bool lineUnread : {true, false}) {
            SCOPED_TRACE(signal);
            SCOPED_TRACE(lineUnread ? "line unread" : "log unread");
            const std::filesystem::path link = dir / "com";
            UnreadSim sim(image, link);
            ASSERT_FALSE(sim.DevicePath().empty());
            Port port(link.string());
            ASSERT_TRUE(port.IsOpen());
            // Far more than the line or the log pipe holds: whole reads one after another.
            bool stuck = false;
            if (lineUnread) {
                for (int read = 0; read < 3; ++read) port.Send(wholeRead);
                // Nothing is received in this case; the second gives the simulator time to fill
                // the line and block on it.
                std::this_thread::sleep_for(std::chrono::seconds(1));
                stuck = true;
            } else {
                for (int read = 0; read < 20 && !stuck; ++read) {
                    port.Send(wholeRead);
                    // Here the line is read, so an answer that stops short for a second means that
                    // the simulator is blocked on its full log pipe.
                    stuck = port.Receive(kBlocks * kBlockSize, 1).size() < kBlocks * kBlockSize;
                }
            }
            ASSERT_TRUE(stuck);
            ASSERT_EQ(::kill(sim.Pid(), signal), 0);
            // Zero shows that the signal was handled and led to an orderly end; an unhandled one
            // would give 128 plus its number.
            EXPECT_EQ(sim.WaitExit(5), 0);
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
        }
    }
}

TEST(KeydecSim, HangsUpAtTheRequestAsked) {
    const KeyImage image = DemoImage();
    TempDir dir;
    const std::filesystem::path link = dir / "com";
    SimProcess sim(image, {"--no-pace", "--hangup-at=2", "--link", link.string()});
    Port port(sim.DevicePath());
    port.Send(kRead);
    EXPECT_EQ(port.Receive(kBlockSize), Block(image, 0));
    port.Send(kNext);
    EXPECT_EQ(port.Receive(kBlockSize), Block(image, 1));
    // Requests count from 0: kRead was 0 and the first kNext was 1, so this is request 2, where
    // the line hangs up instead of answering.
    port.Send(kNext);
    EXPECT_TRUE(port.Receive(1, 5).empty());
    // Tells a real hang-up from silence, since an empty result alone could also come from the
    // timeout.
    EXPECT_TRUE(port.hungUp);
    EXPECT_EQ(sim.WaitExit(10), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

}  // namespace
}  // namespace keydec::test
