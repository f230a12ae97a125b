/*
 * Goes through the log once and sorts the records into counts and lists. The groups overlap: one
 * record may be a sensor fault, a control event and a block event together. Record numbers are
 * appended in ascending order.
 */
#include "inspection/EventStats.h"

#include <algorithm>

#include "eventlog/EventLog.h"

namespace keydec {

EventStats ComputeEventStats(const KeyImage& image) {
    EventStats s;
    const EventFactsReader reader(image);
    const std::size_t count = EventCount(image);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto e = reader.Read(i);
        if (!e) break;
        ++s.records;
        s.relayProtection += e->relayProtection;
        if (!e->load) ++s.undefinedLoads;
        if (e->sensorFault) {
            ++s.sensorFaults;
            s.faultRecords.push_back(i);
            s.faultedOverloads += IsFaultedOverload(*e);
        }
        if (e->control) {
            ++s.controlEvents;
            s.controlRecords.push_back(i);
        }
        if (e->block) {
            ++s.blockEvents;
            s.blockRecords.push_back(i);
        }
        if (IsOverload(*e)) {
            ++s.overloads;
            s.overloadRecords.push_back(i);
        }
        if (IsWorkingLoad(*e)) {
            // Relies on IsWorkingLoad holding only where a load is present.
            const std::uint64_t load = *e->load;
            // 47 % falls into bin 4; 205 % would be bin 20, and so would 900 %, since the last bin
            // takes the rest.
            ++s.histogram[std::min<std::uint64_t>(load / kHistogramStep, kHistogramBins - 1)];
            // The test for an empty highest lets a first load of 0 be taken, which the comparison
            // alone would pass over.
            if (!s.highest || load > s.highestLoad) {
                s.highest = i;
                s.highestLoad = load;
            }
        }
    }
    return s;
}

}  // namespace keydec
