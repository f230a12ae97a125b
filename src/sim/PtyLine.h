#pragma once
// The device's end of the serial line: the master side of a pseudo-terminal pair. The slave
// side is what the reader opens as its port.
//
// We keep a descriptor of the slave open ourselves for the whole run: it lets us read the
// line settings the reader's port has made (speed, data, parity and stop bits live with the
// slave), and the line survives the reader closing and reopening its port between reads.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace keydec {

class PtyLine {
public:
    // Opens a new pair in raw mode; on failure returns nothing and says why in `error`.
    static std::optional<PtyLine> Open(std::string& error);

    PtyLine(PtyLine&& other) noexcept;
    PtyLine& operator=(PtyLine&&) = delete;
    ~PtyLine();

    const std::string& DevicePath() const { return path_; }
    int MasterFd() const { return master_; }

    // Time one character takes on the line at the settings the far end has made: start bit,
    // data bits, parity bit, stop bits at the output speed. Zero when the speed is 0.
    std::chrono::nanoseconds ByteTime() const;

    // Sends each byte at its time (`due`, one per byte, in order; see ByteArrivals); bytes due
    // at the same time go out in one piece. Returns when the last one is out, or false when
    // the line failed.
    bool SendAt(std::span<const std::uint8_t> bytes,
                const std::vector<std::chrono::steady_clock::time_point>& due);

    // Lets the line be opened again after a port that asked for exclusive use went away
    // without giving it up (a reader that was killed): our own descriptor keeps the line, and
    // with it that wish, alive.
    void ReleaseExclusive();

    // The device goes away: both ends are closed and the reader's port sees a hang-up.
    void Hangup();

private:
    PtyLine(int master, int slave, std::string path);

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace keydec
