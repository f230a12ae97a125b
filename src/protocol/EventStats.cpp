/*
 * Computes figures on the event log from the text of the table's cells, in one pass over the rows
 * below the fixed ones. The columns are found by their header text at compile time. A row whose
 * load is not a number still counts towards the other events.
 */
#include "protocol/EventStats.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "eventlog/EventLog.h"

namespace keydec {

namespace {

constexpr std::size_t Column(std::string_view header) {
    for (std::size_t c = 0; c < kEventCols; ++c) {
        if (kEventHeaders[c] == header) return c;
    }
    return kEventCols;
}

constexpr std::size_t kLoad = Column("Загр");
constexpr std::size_t kSensor = Column("Датчик");
constexpr std::size_t kControl = Column("Упр");
constexpr std::size_t kBlocking = Column("Блкр");
constexpr std::size_t kRelay = Column("Реле");
// Column gives kEventCols for a header it does not find, so a changed header stops the build here.
static_assert(kLoad < kEventCols && kSensor < kEventCols && kControl < kEventCols &&
              kBlocking < kEventCols && kRelay < kEventCols);

// The load of a "Загр" cell; nothing for "---" or any other text that is not a number.
std::optional<std::uint64_t> Load(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole cell must be digits: "85" gives 85, while "85%" leaves `end` short of the end and
    // a number too large for 64 bits sets `ec`.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

EventStats ComputeEventStats(const ReportTable& eventLog) {
    EventStats s;
    for (std::size_t row = eventLog.FixedRows(); row < eventLog.RowCount(); ++row) {
        ++s.records;
        const bool fault = eventLog.Cell(kSensor, row) == kSensorFaultText;
        s.sensorFaults += fault;
        s.controlEvents += eventLog.Cell(kControl, row) == kEventSeenText;
        s.blockEvents += eventLog.Cell(kBlocking, row) == kEventSeenText;
        s.relayProtection += eventLog.Cell(kRelay, row) == kRelayProtectionText;

        const std::optional<std::uint64_t> load = Load(eventLog.Cell(kLoad, row));
        bool overload = false;
        if (load) {
            overload = *load >= kOverloadPercent;
            s.overloads += overload;
            // A load of 137 falls in bin 13; 250 would give 25 and is held to the last bin, 20.
            ++s.histogram[std::min<std::uint64_t>(*load / kHistogramStep, kHistogramBins - 1)];
            // Testing highestRow lets a first load of 0 become the highest.
            if (!s.highestRow || *load > s.highestLoad) {
                s.highestRow = row;
                s.highestLoad = *load;
            }
        } else {
            ++s.undefinedLoads;
        }
        if (overload || fault) s.listed.push_back(row);
    }
    return s;
}

}  // namespace keydec
