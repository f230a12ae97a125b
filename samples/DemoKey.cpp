#include "DemoKey.h"

#include <random>

#include "image/ImageBuilder.h"

namespace keydec {

namespace {

// mt19937's output sequence is fixed by the C++ standard (the distributions are not), so the
// sample comes out byte for byte the same with any compiler.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : gen_(seed) {}
    // A whole number from lo to hi.
    unsigned Roll(unsigned lo, unsigned hi) { return lo + gen_() % (hi - lo + 1); }
    bool Chance(unsigned percent) { return Roll(1, 100) <= percent; }

private:
    std::mt19937 gen_;
};

constexpr unsigned kRawPerPercent = 400;  // load scale 16 times capacity unit 25

constexpr std::uint8_t kDaysInMonth[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The load of one lift in percent of the rated capacity: mostly light and medium work, some
// heavy lifts and now and then an overload.
unsigned LiftPercent(Dice& dice) {
    const unsigned kind = dice.Roll(1, 100);
    if (kind <= 40) return dice.Roll(8, 35);
    if (kind <= 75) return dice.Roll(30, 60);
    if (kind <= 95) return dice.Roll(60, 98);
    return dice.Roll(101, 118);
}

}  // namespace

KeyImage MakeDemoKey() {
    ImageBuilder key;
    key.SetSignature()
        .SetVersion(8)
        .SetReadingDate(5, 21, 14, 7)
        .SetLimiterId(1473)
        .SetInstallDate(2108)
        .SetCapacity(2500, 2)  // 25,00 t
        .SetLoadScaleDivisor(200)
        .SetTransferCoefficient(4)
        .SetSpan(1200, 14000)  // span 12,800: load scale 16
        .SetEngineHours(187, 42)
        .SetLastOverload(163, 15)
        .SetCycles(1, 980)
        .SetCycles(2, 760)
        .SetCycles(3, 455)
        .SetCycles(4, 210)
        .SetCycles(5, 17)
        .SetLoadTime(1, 72, 25)
        .SetLoadTime(2, 48, 10)
        .SetLoadTime(3, 23, 48)
        .SetLoadTime(4, 9, 5)
        .SetLoadTime(5, 0, 37);

    Dice dice(20240521);
    unsigned month = 3;
    unsigned day = 4;
    unsigned weekday = 0;  // 4 March 2024 was a Monday
    bool sensorFaultDone = false;
    while (month < 5 || (month == 5 && day <= 20)) {
        if (weekday < 5) {
            const unsigned events = dice.Roll(3, 8);
            unsigned seconds = dice.Roll(7 * 3600 + 30 * 60, 9 * 3600);
            // One day in April the load sensor's cable came loose for a while.
            const bool faultDay = !sensorFaultDone && month == 4 && day >= 16;
            for (unsigned e = 0; e < events; ++e) {
                seconds += dice.Roll(15 * 60, 100 * 60);
                if (seconds >= 19 * 3600) break;
                EventRecord r;
                r.date = {static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
                r.time = {static_cast<std::uint8_t>(seconds / 3600),
                          static_cast<std::uint8_t>(seconds / 60 % 60),
                          static_cast<std::uint8_t>(seconds % 60)};
                const unsigned length = dice.Roll(20, 40 * 60);
                r.period = {0, static_cast<std::uint8_t>(length / 60),
                            static_cast<std::uint8_t>(length % 60)};
                static constexpr std::uint8_t kInputs[] = {0x03, 0x07, 0x07, 0x07, 0x0F, 0x43};
                r.controlInputs = kInputs[dice.Roll(0, 5)];

                const unsigned percent = LiftPercent(dice);
                r.rawLoad = static_cast<std::uint16_t>(percent * kRawPerPercent +
                                                       dice.Roll(0, kRawPerPercent - 1));
                if (percent > 100) {
                    r.status |= 0x01;                       // relay trips to protection
                    if (percent >= 110) r.status |= 0x08;   // lifting blocked
                    if (dice.Chance(30)) r.status |= 0x10;  // operator used the bypass key
                }
                if (faultDay && e >= 1 && e <= 3) {
                    r.status = 0x21;  // sensor fault, relay in protection
                    r.rawLoad = 0xFFFF;
                    r.period = {0, 0, 0};
                    sensorFaultDone = e == 3;
                }
                key.AddEvent(r);
            }
        }
        weekday = (weekday + 1) % 7;
        if (++day > kDaysInMonth[month]) {
            day = 1;
            ++month;
        }
    }
    return key.Image();
}

KeyImage MakeLaterDemoKey() {
    ImageBuilder key(MakeDemoKey());
    key.SetReadingDate(6, 18, 10, 30).SetEngineHours(203, 10).SetLastOverload(201, 55);
    static constexpr std::uint16_t kCycles[] = {1046, 801, 478, 222, 19};
    for (int band = 1; band <= 5; ++band) key.SetCycles(band, kCycles[band - 1]);
    key.SetLoadTime(1, 77, 2).SetLoadTime(2, 51, 40).SetLoadTime(3, 25, 11);
    key.SetLoadTime(4, 9, 48).SetLoadTime(5, 0, 44);
    struct Lift {
        std::uint8_t day, hours, minutes;
        unsigned percent;
    };
    static constexpr Lift kLifts[] = {{11, 8, 5, 30},  {11, 9, 40, 55}, {12, 10, 15, 112},
                                      {13, 8, 50, 70}, {17, 11, 5, 20}, {17, 14, 30, 104}};
    for (const Lift& l : kLifts) {
        EventRecord r;
        r.date = {6, l.day};
        r.time = {l.hours, l.minutes, 0};
        r.period = {0, 4, 30};
        r.controlInputs = 0x07;
        r.rawLoad = static_cast<std::uint16_t>(l.percent * kRawPerPercent + 7);
        if (l.percent > 100) r.status = l.percent >= 110 ? 0x09 : 0x01;
        key.AddEvent(r);
    }
    return key.Image();
}

}  // namespace keydec
