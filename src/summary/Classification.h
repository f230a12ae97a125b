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
