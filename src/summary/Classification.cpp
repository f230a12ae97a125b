#include "summary/Classification.h"

#include <charconv>

namespace keydec {

namespace {

// Cubes of the bands' relative loads 0.25, 0.5, 0.75, 1 and 1.25.
constexpr std::array<double, 5> kBandWeights = {0.015625, 0.125, 0.421875, 1.0, 1.953125};

// A label chain over a class's upper limits: the value is tested against the top limit
// first, then every limit below it that the value is under replaces the index, so the last
// one that holds decides. A value equal to the top limit stays in the class below it; a value
// equal to a lower limit goes to the class above it.
template <typename T, std::size_t K>
std::string RunChain(double value, const std::array<T, K>& limits, char letter,
                     unsigned firstDigit = 0) {
    std::size_t index = value > static_cast<double>(limits[K - 1]) ? K : K - 1;
    for (std::size_t k = K - 1; k-- > 0;) {
        if (value < static_cast<double>(limits[k])) index = k;
    }
    return {letter, static_cast<char>('0' + firstDigit + index)};
}

// The digit of a two-character label; anything else maps to a value no table has.
unsigned LabelDigit(std::string_view label) {
    if (label.size() != 2 || label[1] < '0' || label[1] > '9') return 99;
    return static_cast<unsigned>(label[1] - '0');
}

// Sum of counts times band weights in double precision, left to right, stored as float.
template <typename T>
float WeightedSum(const std::array<T, 5>& counts) {
    double sum = 0;
    for (std::size_t b = 0; b < counts.size(); ++b) sum += counts[b] * kBandWeights[b];
    return static_cast<float>(sum);
}

}  // namespace

// The factors are compared in double precision: the limits 0.125, 0.25 and 0.5 are exact in
// single precision too, and 0.063 is a double constant.
std::string CraneMode(float kp) { return RunChain(kp, classes::kCraneModeLimits, 'Q'); }

std::string CraneClass(std::uint32_t cycles) {
    return RunChain(cycles, classes::kCraneClassLimits, 'C');
}

std::string MechanismMode(float km) {
    return RunChain(km, classes::kMechanismModeLimits, 'L', classes::kFirstMechanismMode);
}

std::string MechanismClass(std::uint32_t minutes) {
    return RunChain(minutes, classes::kMechanismClassLimits, 'T');
}

std::string CraneGroup(std::string_view mode, std::string_view craneClass) {
    const unsigned row = LabelDigit(mode);
    const unsigned col = LabelDigit(craneClass);
    if (row >= classes::kCraneModes || col >= classes::kCraneClasses) return "--(--)";
    const classes::CraneGroupEntry& entry = classes::kCraneGroups[row][col];
    return std::string(entry.group) + "(" + entry.aGroup + ")";
}

std::string MechanismGroup(std::string_view mode, std::string_view mechanismClass) {
    const unsigned row = LabelDigit(mode);
    const unsigned col = LabelDigit(mechanismClass);
    const unsigned first = classes::kFirstMechanismMode;
    if (row < first || row - first >= classes::kMechanismModes ||
        col >= classes::kMechanismClasses) {
        return "--";
    }
    return classes::kMechanismGroups[row - first][col];
}

std::string NumberText(float value, std::string_view decimalSeparator) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                                   std::chars_format::general, 15);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    text = text.substr(0, 6);
    std::string out;
    for (char c : text) {
        if (c == '.') {
            out += decimalSeparator;
        } else {
            out += c;
        }
    }
    return out;
}

Classification Classify(const ClassificationInput& input, std::string_view decimalSeparator) {
    ClassificationValues v;
    for (std::uint16_t c : input.cycles) v.cycles += c;
    v.characteristic = WeightedSum(input.cycles);
    v.kp =
        v.cycles > 0 ? static_cast<float>(static_cast<double>(v.characteristic) / v.cycles) : 0.0f;
    for (std::uint32_t t : input.minutes) v.minutes += t;
    v.mechanismSum = WeightedSum(input.minutes);
    v.km =
        v.minutes > 0 ? static_cast<float>(static_cast<double>(v.mechanismSum) / v.minutes) : 0.0f;

    Classification out;
    out.values = v;
    out.characteristic = NumberText(v.characteristic, decimalSeparator);
    out.kp = NumberText(v.kp, decimalSeparator);
    out.craneMode = CraneMode(v.kp);
    out.craneClass = CraneClass(v.cycles);
    out.craneGroup = CraneGroup(out.craneMode, out.craneClass);
    out.km = NumberText(v.km, decimalSeparator);
    out.mechanismMode = MechanismMode(v.km);
    out.mechanismClass = MechanismClass(v.minutes);
    out.mechanismGroup = MechanismGroup(out.mechanismMode, out.mechanismClass);
    return out;
}

}  // namespace keydec
