#pragma once
// Statistics of the event log, read from the event-log table as it is shown.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "report/ReportTable.h"

namespace keydec {

inline constexpr std::uint64_t kOverloadPercent = 100;
inline constexpr std::uint64_t kHistogramStep = 10;  // percent
// Bins of 0-9 % to 190-199 %, then one for 200 % and more.
inline constexpr std::size_t kHistogramBins = 21;

struct EventStats {
    std::size_t records = 0;                // rows below the header
    std::size_t overloads = 0;              // load of 100 % or more
    std::size_t sensorFaults = 0;           // "Датчик" shows "Ошибка"
    std::size_t controlEvents = 0;          // "Упр" shows "Было"
    std::size_t blockEvents = 0;            // "Блкр" shows "Было"
    std::size_t relayProtection = 0;        // "Реле" shows "Защита"
    std::size_t undefinedLoads = 0;         // "Загр" shows "---": in no other load figure
    std::optional<std::size_t> highestRow;  // table row of the highest load, the first of equals
    std::uint64_t highestLoad = 0;
    std::array<std::size_t, kHistogramBins> histogram{};
    std::vector<std::size_t> listed;  // table rows of the overloads and sensor faults, in order
};

EventStats ComputeEventStats(const ReportTable& eventLog);

}  // namespace keydec
