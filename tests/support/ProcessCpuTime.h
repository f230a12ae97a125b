#pragma once
// CPU time of the whole process, every thread counted (also on Windows, through winpthreads).

#include <time.h>

#include <chrono>

namespace keydec::testing {

inline std::chrono::nanoseconds ProcessCpuTime() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace keydec::testing
