#pragma once
// An event record as typed values, and the rules read from them: what an overload is, and
// which kind of event a record is. Every count of overloads (the protocol's statistics, the
// archive's new records, the plausibility check) asks these functions and nothing else.

#include <cstdint>
#include <optional>

#include "image/KeyImage.h"

namespace keydec {

inline constexpr std::uint64_t kOverloadPercent = 100;

struct EventFacts {
    std::uint32_t index = 0;
    std::uint8_t month = 0, day = 0;                   // the "Дата" parts
    std::uint8_t hours = 0, minutes = 0, seconds = 0;  // the "Время" parts
    std::optional<std::uint64_t> load;                 // percent; nothing when undefined ("---")
    bool sensorFault = false;                          // "Датчик" shows "Ошибка"
    bool control = false;                              // "Упр" shows "Было"
    bool block = false;                                // "Блкр" shows "Было"
    bool relayProtection = false;                      // "Реле" shows "Защита"
};

// Reads the records of one image; the load scale of its header is read once.
class EventFactsReader {
public:
    explicit EventFactsReader(const KeyImage& image);

    // Nothing for a record that does not lie wholly inside the image.
    std::optional<EventFacts> Read(std::uint32_t index) const;

private:
    const KeyImage& image_;
    bool loadDefined_ = false;
    float loadScale_ = 0, loadUnit_ = 0;
    friend class EventRowDecoder;
    std::optional<std::uint64_t> Percent(std::uint16_t rawLoad) const {
        if (!loadDefined_) return std::nullopt;
        // At most 65535 / (1 / 65535 / 65535) / 0.01, about 2.8e16: fits the unsigned 64 bits.
        const double percent = static_cast<double>(rawLoad) / loadScale_ / loadUnit_;
        return static_cast<std::uint64_t>(percent);
    }
};

// The load reached 100 % of the rated capacity while the sensor worked.
inline bool IsOverload(const EventFacts& e) {
    return !e.sensorFault && e.load && *e.load >= kOverloadPercent;
}
// A load of 100 % or more recorded with the sensor fault: not an overload, listed apart.
inline bool IsFaultedOverload(const EventFacts& e) {
    return e.sensorFault && e.load && *e.load >= kOverloadPercent;
}
// A load that counts in the load figures (highest load, histogram): defined, sensor working.
inline bool IsWorkingLoad(const EventFacts& e) { return !e.sensorFault && e.load.has_value(); }

// The kinds of event a record may be chosen by (keydec events --type, the event window).
enum class EventKind { Overload, Sensor, Bypass, Control, Relay };

inline bool IsKind(const EventFacts& e, EventKind kind) {
    switch (kind) {
        case EventKind::Overload:
            return IsOverload(e);
        case EventKind::Sensor:
            return e.sensorFault;
        case EventKind::Bypass:
            return e.block;
        case EventKind::Control:
            return e.control;
        case EventKind::Relay:
            return e.relayProtection;
    }
    return false;
}

}  // namespace keydec
