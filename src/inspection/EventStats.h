#pragma once
// Statistics of the event log, from the records' typed values (eventlog/EventFacts.h): one
// overload rule for the protocol, the archive and the check.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "eventlog/EventFacts.h"
#include "image/KeyImage.h"

namespace keydec {

inline constexpr std::uint64_t kHistogramStep = 10;  // percent
// Bins of 0-9 % to 190-199 %, then one for 200 % and more.
inline constexpr std::size_t kHistogramBins = 21;

struct EventStats {
    std::size_t records = 0;
    std::size_t overloads = 0;         // 100 % or more with a working sensor
    std::size_t faultedOverloads = 0;  // 100 % or more recorded with the sensor fault
    std::size_t sensorFaults = 0;      // "Датчик" shows "Ошибка"
    std::size_t controlEvents = 0;     // "Упр" shows "Было"
    std::size_t blockEvents = 0;       // "Блкр" shows "Было"
    std::size_t relayProtection = 0;   // "Реле" shows "Защита"
    std::size_t undefinedLoads = 0;    // "Загр" shows "---": in no other load figure
    // The highest load and the histogram are over records with a working sensor.
    std::optional<std::uint32_t> highest;  // record of the highest load, the first of equals
    std::uint64_t highestLoad = 0;
    std::array<std::size_t, kHistogramBins> histogram{};
    // Records of each list, in record order.
    std::vector<std::uint32_t> overloadRecords, faultRecords, blockRecords, controlRecords;
};

EventStats ComputeEventStats(const KeyImage& image);

}  // namespace keydec
