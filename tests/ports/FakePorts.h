#pragma once
// A machine's serial ports made up in a temporary folder: sysfs entries as the kernel lays
// them out, device nodes that are links to pseudo-terminals, and udev's by-id links. While a
// FakeMachine lives, the port listing looks at it (and at the real /proc).

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "platform/comm/CommOpen.h"
#include "ports/PortList.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"

namespace keydec::test {

struct UsbIds {
    std::string vendor = "0403";
    std::string product = "6001";
    std::string manufacturer = "FTDI";
    std::string model = "FT232R USB UART";
    std::string serial = "A50285BI";
    std::string driver = "ftdi_sio";
    bool byId = true;
    bool acm = false;  // a CDC ACM device (ttyACM): the interface itself is the tty's device
};

class FakeMachine {
public:
    FakeMachine() : saved_(ports::UsePortRoots({dir_ / "sys", dir_ / "dev", "/proc"})) {
        std::filesystem::create_directories(dir_ / "sys/class/tty");
        std::filesystem::create_directories(dir_ / "dev/serial/by-id");
        // "COM 1" to "COM 3" name nothing of ours unless a test says so.
        for (int n = 1; n <= 3; ++n) ::unsetenv(("KEYDEC_COM" + std::to_string(n)).c_str());
    }
    ~FakeMachine() {
        ports::UsePortRoots(saved_);
        for (int n = 1; n <= 3; ++n) comm::MapCommPort(n, "");
    }
    FakeMachine(const FakeMachine&) = delete;
    FakeMachine& operator=(const FakeMachine&) = delete;

    std::string Dev(const std::string& name) const { return (dir_ / "dev" / name).string(); }

    // ttyNAME as a USB adapter on bus port `usbPort`, its device node a link to `node`.
    std::string AddUsb(const std::string& name, const std::string& node, const UsbIds& ids,
                       int usbPort) {
        const std::filesystem::path usb =
            dir_ / "sys/devices/pci0000:00/0000:00:14.0/usb1" / ("1-" + std::to_string(usbPort));
        const std::filesystem::path iface = usb / ("1-" + std::to_string(usbPort) + ":1.0");
        std::filesystem::create_directories(iface);
        Write(usb / "idVendor", ids.vendor);
        Write(usb / "idProduct", ids.product);
        if (!ids.manufacturer.empty()) Write(usb / "manufacturer", ids.manufacturer);
        if (!ids.model.empty()) Write(usb / "product", ids.model);
        if (!ids.serial.empty()) Write(usb / "serial", ids.serial);
        const std::filesystem::path device = ids.acm ? iface : iface / name;
        std::filesystem::create_directories(device);
        const std::filesystem::path driver =
            dir_ / "sys/bus" / (ids.acm ? "usb" : "usb-serial") / "drivers" / ids.driver;
        std::filesystem::create_directories(driver);
        std::filesystem::create_symlink(driver, device / "driver");
        AddClassEntry(name, device, node);
        if (ids.byId) {
            const std::string id = "usb-" + ids.manufacturer + "_" + ids.model + "_" + ids.serial +
                                   "-if00" + (ids.acm ? "" : "-port0");
            std::string link = id;
            for (char& c : link)
                if (c == ' ') c = '_';
            std::filesystem::create_symlink("../../" + name, dir_ / "dev/serial/by-id" / link);
            return (dir_ / "dev/serial/by-id" / link).string();
        }
        return {};
    }

    // A built-in ttyNAME of the serial core; `type` "0" is one without a UART.
    void AddUart(const std::string& name, const std::string& node, const std::string& type,
                 bool console = false) {
        const std::filesystem::path device =
            dir_ / "sys/devices/pnp0" / ("00:0" + name.substr(name.size() - 1));
        std::filesystem::create_directories(device);
        AddClassEntry(name, device, node);
        Write(dir_ / "sys/class/tty" / name / "type", type);
        if (console) {
            std::filesystem::create_directories(dir_ / "sys/class/tty/console");
            Write(dir_ / "sys/class/tty/console/active", "tty0 " + name);
        }
    }

    // A virtual terminal: a class entry without a device.
    void AddVirtual(const std::string& name, const std::string& node) {
        std::filesystem::create_directories(dir_ / "sys/class/tty" / name);
        std::filesystem::create_symlink(node, dir_ / "dev" / name);
    }

    // A sysfs entry whose device node udev has not made.
    void AddWithoutNode(const std::string& name) {
        const std::filesystem::path device = dir_ / "sys/devices/platform" / name;
        std::filesystem::create_directories(device);
        std::filesystem::create_directories(dir_ / "sys/class/tty" / name);
        std::filesystem::create_symlink(device, dir_ / "sys/class/tty" / name / "device");
    }

private:
    static void Write(const std::filesystem::path& p, const std::string& text) {
        std::ofstream(p) << text << "\n";
    }

    void AddClassEntry(const std::string& name, const std::filesystem::path& device,
                       const std::string& node) {
        std::filesystem::create_directories(dir_ / "sys/class/tty" / name);
        std::filesystem::create_symlink(device, dir_ / "sys/class/tty" / name / "device");
        if (!node.empty()) std::filesystem::create_symlink(node, dir_ / "dev" / name);
    }

    TempDir dir_;
    ports::PortRoots saved_;
};

// Another program that holds a tty open and locked, as a second keydec would, under the
// name "holder"; it ends with the object.
class Holder {
public:
    explicit Holder(const std::string& path) {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::prctl(PR_SET_NAME, "holder");
            // Nothing of the parent's stays open here: only the port and the pipe.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != ready[1]) ::close(fd);
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char ok = 0;
        const bool got = ::read(ready[0], &ok, 1) == 1;
        ::close(ready[0]);
        if (!got || ok != '1') throw std::runtime_error("the holder could not take " + path);
    }
    ~Holder() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    int Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Something on a line that is not the reading device, played on the far end of a
// pseudo-terminal: it sends back what it hears (a loop-back plug, a modem echoing), answers
// each byte with `bytes`, or sends `bytes` over and over at about the line's pace (a device
// that reports by itself), from the start.
class FarEnd {
public:
    enum class Kind { Echo, Answer, Stream };

    explicit FarEnd(Kind kind, std::string bytes = {}) : kind_(kind), bytes_(std::move(bytes)) {
        // Raw from the start, so that the settings the port gets back on closing echo nothing.
        termios t{};
        ::tcgetattr(pty_.Slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(pty_.Slave, TCSANOW, &t);
        thread_ = std::thread([this] { Run(); });
    }
    ~FarEnd() {
        stop_ = true;
        thread_.join();
    }
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    const std::string& Path() const { return pty_.Path; }

private:
    void Run() {
        std::size_t next = 0;
        while (!stop_) {
            pollfd p{pty_.Master, POLLIN, 0};
            if (::poll(&p, 1, 1) <= 0) {
                // A byte a millisecond, as 9600 baud carries them.
                if (kind_ == Kind::Stream && ::write(pty_.Master, &bytes_[next], 1) == 1)
                    next = (next + 1) % bytes_.size();
                continue;
            }
            char heard[256];
            const ssize_t n = ::read(pty_.Master, heard, sizeof heard);
            if (n <= 0) continue;
            if (kind_ == Kind::Echo)
                (void)!::write(pty_.Master, heard, static_cast<std::size_t>(n));
            if (kind_ == Kind::Answer)
                for (ssize_t i = 0; i < n; ++i)
                    (void)!::write(pty_.Master, bytes_.data(), bytes_.size());
        }
    }

    testing::TPtyPair pty_;
    Kind kind_;
    std::string bytes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace keydec::test
