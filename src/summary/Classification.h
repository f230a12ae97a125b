#pragma once
// The crane's and the mechanism's classification from the work-cycle and load-time counters
// of the five load bands (ISO 4301-1 style classes, modes and groups).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace keydec {

struct ClassificationInput {
    std::array<std::uint16_t, 5> cycles{};   // c1 to c5, bands Q1 to Q5
    std::array<std::uint32_t, 5> minutes{};  // t1 to t5: whole hours * 60 + minutes
};

// The figures, kept in the precision the texts are made from.
struct ClassificationValues {
    std::uint32_t cycles = 0;   // N
    float characteristic = 0;   // S
    float kp = 0;               // crane load spectrum factor
    std::uint32_t minutes = 0;  // T
    float mechanismSum = 0;     // Sm, in minutes at full load
    float km = 0;               // mechanism load spectrum factor
};

// Ready cell texts of summary rows 13 to 17 and 24 to 27.
struct Classification {
    ClassificationValues values;
    std::string characteristic;  // row 13
    std::string kp;              // row 14
    std::string craneClass;      // row 15, "C0" to "C9"
    std::string craneMode;       // row 16, "Q0" to "Q4"
    std::string craneGroup;      // row 17, e.g. "4K(A4)", "1K(--)", "--(--)"
    std::string km;              // row 24
    std::string mechanismClass;  // row 25, "T0" to "T9"
    std::string mechanismMode;   // row 26, "L1" to "L4"
    std::string mechanismGroup;  // row 27, "M1" to "M8" or "--"
};

// The tables the labels and groups come from, declared once: the classification reads them,
// and so does the design life. A class or mode holds the values below its upper limit; the
// last one of each has none.
namespace classes {
// Upper number of cycles of C0 to C8.
inline constexpr std::array<std::uint32_t, 9> kCraneClassLimits = {
    16000, 32000, 63000, 125000, 250000, 500000, 1000000, 2000000, 4000000};
// Upper Kp of Q0 to Q3.
inline constexpr std::array<double, 4> kCraneModeLimits = {0.063, 0.125, 0.25, 0.5};
// Upper load time in minutes of T0 to T8.
inline constexpr std::array<std::uint32_t, 9> kMechanismClassLimits = {
    12000, 24000, 48000, 96000, 192000, 378000, 750000, 1500000, 3000000};
// Upper Km of L1 to L3.
inline constexpr std::array<double, 3> kMechanismModeLimits = {0.125, 0.25, 0.5};

inline constexpr std::size_t kCraneClasses = kCraneClassLimits.size() + 1;          // C0-C9
inline constexpr std::size_t kCraneModes = kCraneModeLimits.size() + 1;             // Q0-Q4
inline constexpr std::size_t kMechanismClasses = kMechanismClassLimits.size() + 1;  // T0-T9
inline constexpr std::size_t kMechanismModes = kMechanismModeLimits.size() + 1;     // L1-L4
inline constexpr unsigned kFirstMechanismMode = 1;                                  // no L0

struct CraneGroupEntry {
    const char* group;   // "1K" to "8K" or "--"
    const char* aGroup;  // "A1" to "A8" or "--"
};

// Crane group by loading mode Q0-Q4 (row) and utilisation class C0-C9 (column).
// clang-format off
inline constexpr CraneGroupEntry kCraneGroups[kCraneModes][kCraneClasses] = {
    {{"--", "--"}, {"--", "--"}, {"1K", "--"}, {"1K", "--"}, {"2K", "--"},
     {"3K", "--"}, {"4K", "--"}, {"5K", "--"}, {"6K", "--"}, {"7K", "--"}},
    {{"--", "--"}, {"1K", "--"}, {"1K", "A1"}, {"2K", "A2"}, {"3K", "A3"},
     {"4K", "A4"}, {"5K", "A5"}, {"6K", "A6"}, {"7K", "A7"}, {"8K", "A8"}},
    {{"1K", "--"}, {"1K", "A1"}, {"2K", "A2"}, {"3K", "A3"}, {"4K", "A4"},
     {"5K", "A5"}, {"6K", "A6"}, {"7K", "A7"}, {"8K", "A8"}, {"8K", "--"}},
    {{"1K", "A1"}, {"2K", "A2"}, {"3K", "A3"}, {"4K", "A4"}, {"5K", "A5"},
     {"6K", "A6"}, {"7K", "A7"}, {"8K", "A8"}, {"8K", "--"}, {"--", "--"}},
    {{"2K", "A2"}, {"3K", "A3"}, {"4K", "A4"}, {"5K", "A5"}, {"6K", "A6"},
     {"7K", "A7"}, {"8K", "A8"}, {"8K", "--"}, {"--", "--"}, {"--", "--"}},
};
// clang-format on

// Mechanism group by loading mode L1-L4 (row) and utilisation class T0-T9 (column).
inline constexpr const char* kMechanismGroups[kMechanismModes][kMechanismClasses] = {
    {"--", "--", "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8"},
    {"--", "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "--"},
    {"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "--", "--"},
    {"M2", "M3", "M4", "M5", "M6", "M7", "M8", "--", "--", "--"},
};
}  // namespace classes

Classification Classify(const ClassificationInput& input, std::string_view decimalSeparator);

// The labels alone, for the boundaries. Each returns a letter and a digit.
std::string CraneMode(float kp);
std::string CraneClass(std::uint32_t cycles);
std::string MechanismMode(float km);
std::string MechanismClass(std::uint32_t minutes);
// Group texts from the digits of a mode and a class label.
std::string CraneGroup(std::string_view mode, std::string_view craneClass);
std::string MechanismGroup(std::string_view mode, std::string_view mechanismClass);

// A float as shown in the summary: the shortest plain text of at most 15 significant digits
// ("%.15g"), its first 6 characters, with `decimalSeparator` in place of the point.
std::string NumberText(float value, std::string_view decimalSeparator);

}  // namespace keydec
