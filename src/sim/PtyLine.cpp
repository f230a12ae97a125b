#include "sim/PtyLine.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace keydec {

namespace {

long SpeedOf(speed_t s) {
    switch (s) {
        case B50:
            return 50;
        case B75:
            return 75;
        case B110:
            return 110;
        case B134:
            return 134;
        case B150:
            return 150;
        case B200:
            return 200;
        case B300:
            return 300;
        case B600:
            return 600;
        case B1200:
            return 1200;
        case B1800:
            return 1800;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        case B230400:
            return 230400;
        case B460800:
            return 460800;
        case B921600:
            return 921600;
        default:
            return 0;
    }
}

int CharBits(const termios& t) {
    int data = 8;
    switch (t.c_cflag & CSIZE) {
        case CS5:
            data = 5;
            break;
        case CS6:
            data = 6;
            break;
        case CS7:
            data = 7;
            break;
        default:
            break;
    }
    return 1 + data + ((t.c_cflag & PARENB) ? 1 : 0) + ((t.c_cflag & CSTOPB) ? 2 : 1);
}

bool WriteFully(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

std::optional<PtyLine> PtyLine::Open(std::string& error) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    raw.c_cflag |= CLOCAL | CREAD;
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return std::nullopt;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    return PtyLine(master, slave, name);
}

PtyLine::PtyLine(int master, int slave, std::string path)
    : master_(master), slave_(slave), path_(std::move(path)) {}

PtyLine::PtyLine(PtyLine&& other) noexcept
    : master_(other.master_), slave_(other.slave_), path_(std::move(other.path_)) {
    other.master_ = -1;
    other.slave_ = -1;
}

PtyLine::~PtyLine() { Hangup(); }

std::chrono::nanoseconds PtyLine::ByteTime() const {
    termios t{};
    if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0) return {};
    const long baud = SpeedOf(cfgetospeed(&t));
    if (baud == 0) return {};
    return std::chrono::nanoseconds(CharBits(t) * 1'000'000'000LL / baud);
}

bool PtyLine::SendAt(std::span<const std::uint8_t> bytes,
                    const std::vector<std::chrono::steady_clock::time_point>& due) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t end = i + 1;
        while (end < bytes.size() && due[end] == due[i]) ++end;
        std::this_thread::sleep_until(due[i]);
        if (!WriteFully(master_, bytes.data() + i, end - i)) return false;
        i = end;
    }
    return true;
}

void PtyLine::ReleaseExclusive() {
    if (slave_ >= 0) ::ioctl(slave_, TIOCNXCL);
}

void PtyLine::Hangup() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
}

}  // namespace keydec
