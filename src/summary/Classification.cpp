#include "summary/Classification.h"

#include <charconv>

namespace keydec {

namespace {

// Cubes of the bands' relative loads 0.25, 0.5, 0.75, 1 and 1.25.
constexpr std::array<double, 5> kBandWeights = {0.015625, 0.125, 0.421875, 1.0, 1.953125};

// A label chain: the first label is chosen against the top bound, then every "below" step
// that holds replaces it, so the last one that holds decides. Each class includes its upper
// bound, so a value equal to a top bound stays in the lower class.
template <typename T>
struct Step {
    T below;
    const char* label;
};

template <typename T, std::size_t K>
std::string RunChain(T value, T top, const char* above, const char* upToTop,
                     const Step<T> (&steps)[K]) {
    std::string label = value > top ? above : upToTop;
    for (const Step<T>& s : steps) {
        if (value < s.below) label = s.label;
    }
    return label;
}

constexpr Step<float> kCraneModeSteps[] = {{0.25f, "Q2"}, {0.125f, "Q1"}};
constexpr Step<std::uint32_t> kCraneClassSteps[] = {
    {2000000, "C7"}, {1000000, "C6"}, {500000, "C5"}, {250000, "C4"},
    {125000, "C3"},  {63000, "C2"},   {32000, "C1"},  {16000, "C0"}};
constexpr Step<float> kMechanismModeSteps[] = {{0.25f, "L2"}, {0.125f, "L1"}};
constexpr Step<std::uint32_t> kMechanismClassSteps[] = {
    {1500000, "T7"}, {750000, "T6"}, {378000, "T5"}, {192000, "T4"},
    {96000, "T3"},   {48000, "T2"},  {24000, "T1"},  {12000, "T0"}};

// Crane group / A-group by loading mode Q0-Q4 (row) and utilisation class C0-C9 (column).
constexpr const char* kCraneGroups[5][10][2] = {
    {{"--", "--"},
     {"--", "--"},
     {"1K", "--"},
     {"1K", "--"},
     {"2K", "--"},
     {"3K", "--"},
     {"4K", "--"},
     {"5K", "--"},
     {"6K", "--"},
     {"7K", "--"}},
    {{"--", "--"},
     {"1K", "--"},
     {"1K", "A1"},
     {"2K", "A2"},
     {"3K", "A3"},
     {"4K", "A4"},
     {"5K", "A5"},
     {"6K", "A6"},
     {"7K", "A7"},
     {"8K", "A8"}},
    {{"1K", "--"},
     {"1K", "A1"},
     {"2K", "A2"},
     {"3K", "A3"},
     {"4K", "A4"},
     {"5K", "A5"},
     {"6K", "A6"},
     {"7K", "A7"},
     {"8K", "A8"},
     {"8K", "--"}},
    {{"1K", "A1"},
     {"2K", "A2"},
     {"3K", "A3"},
     {"4K", "A4"},
     {"5K", "A5"},
     {"6K", "A6"},
     {"7K", "A7"},
     {"8K", "A8"},
     {"8K", "--"},
     {"--", "--"}},
    {{"2K", "A2"},
     {"3K", "A3"},
     {"4K", "A4"},
     {"5K", "A5"},
     {"6K", "A6"},
     {"7K", "A7"},
     {"8K", "A8"},
     {"8K", "--"},
     {"--", "--"},
     {"--", "--"}},
};

// Mechanism group by loading mode L1-L4 (row) and utilisation class T0-T9 (column).
constexpr const char* kMechanismGroups[4][10] = {
    {"--", "--", "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8"},
    {"--", "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "--"},
    {"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "--", "--"},
    {"M2", "M3", "M4", "M5", "M6", "M7", "M8", "--", "--", "--"},
};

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

std::string CraneMode(float kp) {
    std::string label = RunChain(kp, 0.5f, "Q4", "Q3", kCraneModeSteps);
    if (static_cast<double>(kp) < 0.063) label = "Q0";  // 0.063 is a double constant
    return label;
}

std::string CraneClass(std::uint32_t cycles) {
    return RunChain<std::uint32_t>(cycles, 4000000, "C9", "C8", kCraneClassSteps);
}

std::string MechanismMode(float km) { return RunChain(km, 0.5f, "L4", "L3", kMechanismModeSteps); }

std::string MechanismClass(std::uint32_t minutes) {
    return RunChain<std::uint32_t>(minutes, 3000000, "T9", "T8", kMechanismClassSteps);
}

std::string CraneGroup(std::string_view mode, std::string_view craneClass) {
    const unsigned row = LabelDigit(mode);
    const unsigned col = LabelDigit(craneClass);
    if (row > 4 || col > 9) return "--(--)";
    const auto& entry = kCraneGroups[row][col];
    return std::string(entry[0]) + "(" + entry[1] + ")";
}

std::string MechanismGroup(std::string_view mode, std::string_view mechanismClass) {
    const unsigned row = LabelDigit(mode);
    const unsigned col = LabelDigit(mechanismClass);
    if (row < 1 || row > 4 || col > 9) return "--";
    return kMechanismGroups[row - 1][col];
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
    const float sm = WeightedSum(input.minutes);
    v.km = v.minutes > 0 ? static_cast<float>(static_cast<double>(sm) / v.minutes) : 0.0f;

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
