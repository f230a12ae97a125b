#pragma once
// When each byte of an answer reaches the reader's end of the line. Pure arithmetic, so that the
// timing faults can be checked without a line.
//
// A byte is due once its last bit is in: one character time after the one before it, the first
// one character time after `start`. A pause of the answer (the stray byte's, a gap) shifts every
// byte behind it. A bursting adapter (a USB one) hands what has come in over to the port only at
// its own ticks, every `burst` from `epoch` on: each byte is then due at the first tick at or
// after it came in.

#include <chrono>
#include <cstddef>
#include <vector>

namespace keydec {

struct AnswerTiming {
    using Clock = std::chrono::steady_clock;

    Clock::time_point start;
    Clock::duration byteTime{};  // zero: the whole answer at `start`
    // Pauses after the first `after` bytes; several may be given.
    struct Pause {
        std::size_t after = 0;
        Clock::duration length{};
    };
    std::vector<Pause> pauses;
    Clock::duration burst{};  // zero: byte by byte, as a plain serial port
    Clock::time_point epoch;  // the adapter's first tick
};

std::vector<AnswerTiming::Clock::time_point> ByteArrivals(std::size_t count,
                                                          const AnswerTiming& timing);

}  // namespace keydec
