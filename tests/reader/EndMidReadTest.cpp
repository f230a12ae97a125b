// The whole program, as a process, told to end in the middle of a device read through
// keydec-sim: it must let go of the port, with the settings it had, and be gone within about
// a second, having written nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "image/ImageBuilder.h"
#include "platform/comm/CommOpen.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TtySettings.h"

extern char** environ;

namespace keydec {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The program with a hand on it (PressReadMain.cpp), its standard output on a pipe.
class PressReadProcess {
public:
    PressReadProcess(const std::filesystem::path& dir, std::vector<std::string> env) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        std::vector<char*> cenv;
        for (auto& e : env) cenv.push_back(e.data());
        cenv.push_back(nullptr);
        std::string program = KEYDEC_PRESS_READ_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, cenv.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        if (rc != 0) throw std::runtime_error("cannot start " + program);
    }
    ~PressReadProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }

    pid_t Pid() const { return pid_; }

    // Whether it has said `word` on its standard output within `timeout`.
    bool Says(const std::string& word, Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        while (said_.find(word) == std::string::npos && Clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) break;
            said_.append(buf, static_cast<std::size_t>(n));
        }
        return said_.find(word) != std::string::npos;
    }

    // Its exit status once it has ended (128 + the signal if one ended it), else nullopt.
    std::optional<int> Ended() {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return status_;
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string said_;
    std::optional<int> status_;
};

bool PortFree(const std::string& device) {
    return comm::CreateCommFile(device) != nullptr;  // closed again at once
}

TEST(EndMidReadTest, ThePortIsFreeAndTheProgramGoneWithinASecond) {
    const struct {
        const char* name;
        // SIGTERMs sent once blocks come; 0: the window closed by the user. A second one comes
        // after the first was handled but before the read has ended, and ends the program the
        // hard way (on a slow machine it may come after the orderly end).
        int signals;
    } cases[] = {
        {"SIGTERM", 1},
        {"SIGTERM twice", 2},
        {"window closed", 0},
    };
    KeyImage key{};
    key = ImageBuilder(key).SetSignature().SetLengthWord(5455).Image();  // 511 blocks, 77 s
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SimProcess sim(key, {});  // at the line rate
        test::SetTerminalLike(sim.DevicePath());
        const termios before = test::TtySettings(sim.DevicePath());
        test::TempDir home;  // also its working folder
        std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "KEYDEC_COM2=" + sim.DevicePath(),
                                     "HOME=" + home.Path().string(),
                                     "XDG_CONFIG_HOME=" + (home / ".config").string()};
        if (c.signals == 0) env.push_back("KEYDEC_TEST_CLOSE_AT=3");
        PressReadProcess gui(home.Path(), env);
        if (c.signals > 0) {
            const auto start = Clock::now();
            while (sim.CountLog("request ") < 3 && Clock::now() - start < 10s)
                std::this_thread::sleep_for(5ms);
            ASSERT_GE(sim.CountLog("request "), 3) << sim.Log();
            ::kill(gui.Pid(), SIGTERM);
            if (c.signals == 2) {
                std::this_thread::sleep_for(300us);
                ::kill(gui.Pid(), SIGTERM);
            }
        } else {
            ASSERT_TRUE(gui.Says("closing", 10s));
        }
        const auto asked = Clock::now();
        std::optional<double> freeAfter, goneAfter;
        while ((!freeAfter || !goneAfter) && Clock::now() - asked < 5s) {
            if (!freeAfter && PortFree(sim.DevicePath())) freeAfter = Seconds(Clock::now() - asked);
            if (!goneAfter && gui.Ended()) goneAfter = Seconds(Clock::now() - asked);
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(freeAfter && goneAfter);
        EXPECT_LT(*freeAfter, 1.0);
        EXPECT_LT(*goneAfter, 1.0);
        if (c.signals == 2) {
            EXPECT_TRUE(gui.Ended() == 0 || gui.Ended() == 128 + SIGTERM) << *gui.Ended();
        } else {
            EXPECT_EQ(gui.Ended(), 0);
        }
        EXPECT_LT(sim.CountLog("request "), 20);
        EXPECT_TRUE(std::filesystem::is_empty(home.Path())) << "nothing written";
        test::ExpectSameTtySettings(before, test::TtySettings(sim.DevicePath()));
    }
}

}  // namespace
}  // namespace keydec
