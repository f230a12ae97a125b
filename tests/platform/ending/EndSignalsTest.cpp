// An end signal with a port open and a file half written: one handler undoes both.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/comm/CommOpen.h"
#include "platform/fs/WholeFile.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"
#include "tests/support/TtySettings.h"

namespace keydec {
namespace {

TEST(EndSignals, OneSignalGivesThePortBackAndRemovesTheTemporaryFile) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        testing::TPtyPair pty;
        test::SetTerminalLike(pty.Slave);
        termios before;
        ASSERT_EQ(tcgetattr(pty.Slave, &before), 0);
        test::TempDir dir;

        // The signal ends only the forked child, so no destructors run there, and dir and pty stay
        // with the parent to be examined afterwards.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(signal, SIG_DFL);
            const comm::TCommHandle port = comm::CreateCommFile(pty.Path);
            termios open;
            // The speed check shows that the port's new settings are in force before the signal
            // comes. Exit code 2 is a normal exit, so a failed setup also fails the WIFSIGNALED
            // check below.
            if (!port || tcgetattr(pty.Slave, &open) != 0 || cfgetospeed(&open) != B9600)
                ::_exit(2);
            fs::WriteWholeFile(dir / "key.512", [signal](std::ostream& out) {
                out << std::string(1 << 20, 'x');
                ::raise(signal);
                out << "never";
            });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

        // The parent's own descriptor of the slave end is still open, so the settings can be read
        // after the child has died.
        termios after;
        ASSERT_EQ(tcgetattr(pty.Slave, &after), 0);
        test::ExpectSameTtySettings(before, after);
    }
}

}  // namespace
}  // namespace keydec
