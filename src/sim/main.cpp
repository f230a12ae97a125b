// keydec-sim: a reading device on a pseudo-terminal. It serves a key image to the reader over
// the line, at the line rate the reader's port has set, with faults on demand.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "image/ImageFile.h"
#include "sim/LineSchedule.h"
#include "sim/PtyLine.h"
#include "sim/SimDevice.h"
#include "text/Text.h"

namespace {

using namespace keydec;

constexpr std::string_view kUsage = text::N_(
    "usage: keydec-sim IMAGE [--link PATH] [--no-pace] [--burst=MS] [--verbose] [FAULT]\n"
    "                  [--gap=J:K:MS]\n"
    "       keydec-sim --help | --version\n"
    "Serves the key image IMAGE (.512) as a reading device on a pseudo-terminal. Prints the\n"
    "device path and runs until interrupted.\n"
    "  --link PATH        keep a symbolic link PATH to the device while running\n"
    "  --no-pace          answer at once instead of at the line rate the port set\n"
    "  --burst=MS         hand the answers over in bursts every MS milliseconds (1 to 1000),\n"
    "                     as a USB serial adapter does\n"
    "  --verbose          log every request to standard error\n"
    "faults (requests count from 0, the read command, then 1, 2, ... per next block):\n"
    "  --probe-answer=XX  answer the probe with byte XX (hex) instead of 01: no key\n"
    "  --silent           answer nothing\n"
    "  --probe-extra=K    send K more bytes after the probe answer 01 (default 3)\n"
    "  --bad-signature    send block 0 beginning AA 54\n"
    "  --stop-at=J        no answer from request J on\n"
    "  --long-block=J     answer request J with 129 bytes\n"
    "  --short-block=J    answer request J with 127 bytes\n"
    "  --stray-byte=J     answer request J with one spurious byte, then the block after a\n"
    "                     pause of up to 40 ms (a different one on each read)\n"
    "  --hangup-at=J      close the line when request J comes\n"
    "  --gap=J:K:MS       pause MS milliseconds (1 to 60000) after byte K of the answer to\n"
    "                     request J (the stray byte counts); goes with any one fault\n");

struct Options {
    std::string image;
    std::string link;
    bool pace = true;
    bool verbose = false;
    std::chrono::milliseconds burst{0};
    SimFaults faults;
};

std::optional<unsigned> ParseNumber(std::string_view s, int base = 10) {
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// J:K:MS of --gap.
std::optional<SimFaults::Gap> ParseGap(std::string_view s) {
    const auto first = s.find(':');
    const auto second = first == std::string_view::npos ? first : s.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto j = ParseNumber(s.substr(0, first));
    const auto k = ParseNumber(s.substr(first + 1, second - first - 1));
    const auto ms = ParseNumber(s.substr(second + 1));
    if (!j || *j >= kBlocks || !k || *k == 0 || *k > 1000 || !ms || *ms == 0 || *ms > 60'000)
        return std::nullopt;
    return SimFaults::Gap{*j, *k, std::chrono::milliseconds(*ms)};
}

// Returns an error text, or nothing when the arguments are good.
std::optional<std::string> ParseArgs(int argc, char** argv, Options& o) {
    int faults = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        std::string_view value;
        bool hasValue = false;
        if (a.starts_with("--")) {
            if (const auto eq = a.find('='); eq != std::string_view::npos) {
                value = a.substr(eq + 1);
                a = a.substr(0, eq);
                hasValue = true;
            }
        }
        const auto number = [&](int base = 10) -> std::optional<unsigned> {
            if (!hasValue) return std::nullopt;
            return ParseNumber(value, base);
        };
        const std::string bad = "keydec-sim: " + text::Tr("bad value in {}", argv[i]);
        if (a == "--link") {
            if (hasValue) {
                o.link = value;
            } else if (i + 1 < argc) {
                o.link = argv[++i];
            } else {
                return "keydec-sim: " + text::Tr("{} needs a path", "--link");
            }
            if (o.link.empty()) return "keydec-sim: " + text::Tr("{} needs a path", "--link");
        } else if (a == "--no-pace") {
            o.pace = false;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--burst") {
            const auto v = number();
            if (!v || *v == 0 || *v > 1000)
                return bad + " " + std::string(text::Tr("(milliseconds, 1 to 1000)"));
            o.burst = std::chrono::milliseconds(*v);
        } else if (a == "--gap") {
            const auto gap = hasValue ? ParseGap(value) : std::nullopt;
            if (!gap)
                return bad + " " +
                       std::string(
                           text::Tr("(J:K:MS: request 0 to 511, byte 1 to 1000, 1 to 60000 ms)"));
            o.faults.gap = gap;
        } else if (a == "--silent") {
            o.faults.silent = true;
            ++faults;
        } else if (a == "--bad-signature") {
            o.faults.badSignature = true;
            ++faults;
        } else if (a == "--probe-answer") {
            const auto v = number(16);
            if (!v || *v > 0xFF || *v == 0x01)
                return bad + " " + std::string(text::Tr("(a byte other than 01, in hex)"));
            o.faults.probeAnswer = static_cast<std::uint8_t>(*v);
            ++faults;
        } else if (a == "--probe-extra") {
            const auto v = hasValue ? number() : std::optional<unsigned>(3);
            if (!v || *v == 0 || *v > 1000) return bad;
            o.faults.probeExtra = *v;
            ++faults;
        } else if (a == "--stop-at" || a == "--long-block" || a == "--short-block" ||
                   a == "--stray-byte" || a == "--hangup-at") {
            const auto v = number();
            if (!v || *v >= kBlocks)
                return bad + " " + std::string(text::Tr("(a request number 0 to 511)"));
            auto& slot = a == "--stop-at"       ? o.faults.stopAt
                         : a == "--long-block"  ? o.faults.longBlockAt
                         : a == "--short-block" ? o.faults.shortBlockAt
                         : a == "--stray-byte"  ? o.faults.strayByteAt
                                                : o.faults.hangupAt;
            slot = *v;
            ++faults;
        } else if (a == "--help" || a == "-h") {
            std::fputs(std::string(text::Tr(kUsage)).c_str(), stdout);
            std::exit(0);
        } else if (a == "--version") {
            std::puts("keydec-sim " KEYDEC_VERSION);
            std::exit(0);
        } else if (a.starts_with("-") && a != "-") {
            return "keydec-sim: " + text::Tr("unknown option {}", argv[i]);
        } else if (o.image.empty()) {
            o.image = argv[i];
        } else {
            return "keydec-sim: " + std::string(text::Tr("more than one image given"));
        }
    }
    if (o.image.empty()) return "keydec-sim: " + std::string(text::Tr("no image given"));
    if (faults > 1) return "keydec-sim: " + std::string(text::Tr("one fault at a time"));
    return std::nullopt;
}

// The link as the stop handler sees it: it removes the link only while it still points at
// our device.
char gLinkPath[PATH_MAX];
char gLinkTarget[PATH_MAX];
std::size_t gLinkTargetSize = 0;

// Stops at once, whatever we are doing (a write that nobody reads may never return): removes
// our link and leaves. Only async-signal-safe calls here.
void StopNow(int) {
    if (gLinkPath[0] != '\0') {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(gLinkPath, target, sizeof target);
        if (n >= 0 && static_cast<std::size_t>(n) == gLinkTargetSize &&
            std::memcmp(target, gLinkTarget, gLinkTargetSize) == 0)
            ::unlink(gLinkPath);
    }
    ::_exit(0);
}

// The link at PATH, kept while we run. An older link (from a run that was killed) is replaced;
// anything else at PATH is left alone.
class DeviceLink {
public:
    bool Make(const std::string& path, const std::string& target, std::string& error) {
        std::error_code ec;
        const auto st = std::filesystem::symlink_status(path, ec);
        if (!ec && std::filesystem::exists(st) && !std::filesystem::is_symlink(st)) {
            error = path + " exists and is not a symbolic link";
            return false;
        }
        if (path.size() >= sizeof gLinkPath || target.size() >= sizeof gLinkTarget) {
            error = "cannot make the link " + path + ": name too long";
            return false;
        }
        // Known to the stop handler before the link exists, so a stop never leaves it behind.
        std::memcpy(gLinkTarget, target.c_str(), target.size() + 1);
        gLinkTargetSize = target.size();
        std::memcpy(gLinkPath, path.c_str(), path.size() + 1);
        const std::string temp = path + ".keydec-sim." + std::to_string(::getpid());
        std::filesystem::remove(temp, ec);
        std::filesystem::create_symlink(target, temp, ec);
        if (!ec) std::filesystem::rename(temp, path, ec);
        if (ec) {
            gLinkPath[0] = '\0';
            std::filesystem::remove(temp, ec);
            error = "cannot make the link " + path + ": " + ec.message();
            return false;
        }
        path_ = path;
        target_ = target;
        return true;
    }
    ~DeviceLink() {
        if (path_.empty()) return;
        std::error_code ec;
        // Only our own link: another run may have taken the name over meanwhile.
        if (std::filesystem::read_symlink(path_, ec) == std::filesystem::path(target_))
            std::filesystem::remove(path_, ec);
    }

private:
    std::string path_;
    std::string target_;
};

std::string Describe(int request) {
    return request == 0 ? "read command" : "request " + std::to_string(request);
}

// How long the line must be quiet before we take it that no reader holds the port.
constexpr timespec kIdle{0, 500'000'000};

int Serve(PtyLine& line, SimDevice& device, const Options& o) {
    using Clock = std::chrono::steady_clock;
    const auto epoch = Clock::now();  // a bursting adapter's first tick
    auto rxDone = epoch;              // when the last byte from the reader finished on the line
    std::minstd_rand random(std::random_device{}());
    std::uniform_int_distribution<int> strayPause(0, 40'000);  // microseconds
    for (;;) {
        pollfd p{line.MasterFd(), POLLIN, 0};
        const int ready = ::ppoll(&p, 1, &kIdle, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::perror("keydec-sim: poll");
            return 1;
        }
        if (ready == 0) {
            // Quiet on the line: no read is going on, so whoever had the port has let go.
            line.ReleaseExclusive();
            continue;
        }
        std::uint8_t buf[256];
        const ssize_t n = ::read(line.MasterFd(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            std::perror("keydec-sim: read");
            return 1;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const auto byteTime = o.pace ? line.ByteTime() : std::chrono::nanoseconds{};
            // A byte has arrived once its last bit is in.
            rxDone = std::max(rxDone, Clock::now()) + byteTime;
            const SimReply r = device.Feed(buf[i]);
            if (o.verbose) {
                switch (r.kind) {
                    case SimReply::Kind::Probe:
                        std::fprintf(stderr, "probe: %zu byte(s)\n", r.bytes.size());
                        break;
                    case SimReply::Kind::Block:
                        std::fprintf(stderr, "%s: block %u, %zu bytes\n",
                                     Describe(r.request).c_str(), r.block, r.bytes.size());
                        break;
                    case SimReply::Kind::Hangup:
                        std::fprintf(stderr, "%s: hang-up\n", Describe(r.request).c_str());
                        break;
                    case SimReply::Kind::None:
                        if (r.request >= 0)
                            std::fprintf(stderr, "%s: no answer\n", Describe(r.request).c_str());
                        break;
                }
            }
            if (r.kind == SimReply::Kind::Hangup) {
                line.Hangup();
                return 0;
            }
            if (r.bytes.empty()) continue;
            AnswerTiming timing;
            timing.start = Clock::now();
            if (o.pace) {
                timing.byteTime = byteTime;
                if (r.together) {
                    // All of it arrives at once, when its last byte would have.
                    timing.start = std::max(rxDone, timing.start) + byteTime * r.bytes.size();
                    timing.byteTime = {};
                } else {
                    timing.start = std::max(rxDone, timing.start);
                }
            }
            // The stray byte goes out at once and the block after a pause that differs from
            // read to read, so that over many reads the block meets the reader at every point
            // of its cycle.
            if (o.pace && o.faults.strayByteAt && r.kind == SimReply::Kind::Block &&
                r.block == *o.faults.strayByteAt)
                timing.pauses.push_back({1, std::chrono::microseconds(strayPause(random))});
            if (r.gapAfter > 0) timing.pauses.push_back({r.gapAfter, r.gapPause});
            timing.burst = o.burst;
            timing.epoch = epoch;
            const bool sent = line.SendAt(r.bytes, ByteArrivals(r.bytes.size(), timing));
            if (!sent) {
                std::perror("keydec-sim: write");
                return 1;
            }
            rxDone = Clock::now();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (const auto error = ParseArgs(argc, argv, o)) {
        std::fprintf(stderr, "%s\n%s", error->c_str(), std::string(text::Tr(kUsage)).c_str());
        return 2;
    }
    KeyImage image{};
    if (const auto error = LoadImageFile(o.image, image)) {
        std::fprintf(stderr, "keydec-sim: %s: %s (%s)\n", o.image.c_str(), error->what.c_str(),
                     error->reason.c_str());
        return 1;
    }

    // A stop ends us at any moment, also inside a write that nobody reads. A stop signal that
    // was ignored when we started (nohup, a background job) stays ignored. Output that nobody
    // reads any more is not worth dying for.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction stop {};
        stop.sa_handler = StopNow;
        sigfillset(&stop.sa_mask);
        ::sigaction(s, &stop, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);

    std::string error;
    auto line = PtyLine::Open(error);
    if (!line) {
        std::fprintf(stderr, "keydec-sim: %s\n", error.c_str());
        return 1;
    }
    DeviceLink link;
    if (!o.link.empty() && !link.Make(o.link, line->DevicePath(), error)) {
        std::fprintf(stderr, "keydec-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", line->DevicePath().c_str());
    std::fflush(stdout);

    SimDevice device(image, o.faults);
    return Serve(*line, device, o);
}
