#include "sim/LineSchedule.h"

namespace keydec {

std::vector<AnswerTiming::Clock::time_point> ByteArrivals(std::size_t count,
                                                          const AnswerTiming& timing) {
    std::vector<AnswerTiming::Clock::time_point> due(count);
    auto t = timing.start;
    for (std::size_t i = 0; i < count; ++i) {
        for (const auto& p : timing.pauses)
            if (p.after == i && i > 0) t += p.length;
        t += timing.byteTime;
        due[i] = t;
    }
    if (timing.burst > AnswerTiming::Clock::duration::zero()) {
        for (auto& d : due) {
            const auto since = d - timing.epoch;
            auto ticks = since / timing.burst;
            if (timing.epoch + ticks * timing.burst < d) ++ticks;
            d = timing.epoch + ticks * timing.burst;
        }
    }
    return due;
}

}  // namespace keydec
