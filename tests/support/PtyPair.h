// A pseudo-terminal for the serial tests: the device end is opened by name like a serial
// port, the test plays the far end on the master.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/support/ProcessCpuTime.h"

namespace keydec::testing {

class TPtyPair {
public:
    TPtyPair() {
        char name[256];
        if (openpty(&Master, &Slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        Path = name;
        fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    }
    TPtyPair(const TPtyPair&) = delete;
    TPtyPair& operator=(const TPtyPair&) = delete;
    ~TPtyPair() {
        CloseMaster();
        close(Slave);
    }

    void CloseMaster() {
        if (Master >= 0) close(Master);
        Master = -1;
    }

    // Writes all of Bytes, waiting while the pty is full; false after Timeout.
    bool Write(std::string_view Bytes,
               std::chrono::milliseconds Timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + Timeout;
        while (!Bytes.empty()) {
            const ssize_t n = write(Master, Bytes.data(), Bytes.size());
            if (n > 0) {
                Bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (!WaitFor(POLLOUT, deadline)) return false;
        }
        return true;
    }

    // Reads until Count bytes have come or Timeout has passed.
    std::string Read(std::size_t Count,
                     std::chrono::milliseconds Timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + Timeout;
        std::string got;
        char buf[4096];
        while (got.size() < Count) {
            const ssize_t n = read(Master, buf, std::min(sizeof buf, Count - got.size()));
            if (n > 0) {
                got.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (!WaitFor(POLLIN, deadline)) break;
        }
        return got;
    }

    int Master = -1;
    int Slave = -1;
    std::string Path;

private:
    bool WaitFor(short Events, std::chrono::steady_clock::time_point Deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{Master, Events, 0};
        return poll(&p, 1, static_cast<int>(left.count())) > 0 && !(p.revents & POLLNVAL);
    }
};

}  // namespace keydec::testing
