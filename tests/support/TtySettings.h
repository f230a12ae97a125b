#pragma once
// The settings of a tty, for the tests that check a port is given back as it was found: set
// up as a terminal would be, far from the reader's raw 9600 bit/s, and compared field by
// field afterwards.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace keydec::test {

// Canonical input, output processing, 7 data bits with parity, 19200 bit/s. No echo: a
// device's bytes would go back to it once the port is given back.
inline void SetTerminalLike(int fd) {
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ISIG | IEXTEN;
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB;
    ::cfsetispeed(&t, B19200);
    ::cfsetospeed(&t, B19200);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
}

inline int OpenTty(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

inline void SetTerminalLike(const std::string& path) {
    const int fd = OpenTty(path);
    ASSERT_GE(fd, 0) << path;
    SetTerminalLike(fd);
    ::close(fd);
}

inline termios TtySettings(const std::string& path) {
    termios t{};
    const int fd = OpenTty(path);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(::tcgetattr(fd, &t), 0) << path;
    ::close(fd);
    return t;
}

inline void ExpectSameTtySettings(const termios& before, const termios& after) {
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(::cfgetispeed(&after), ::cfgetispeed(&before));
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    EXPECT_TRUE(std::equal(std::begin(after.c_cc), std::end(after.c_cc), before.c_cc));
}

}  // namespace keydec::test
