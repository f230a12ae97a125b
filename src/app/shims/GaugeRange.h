#pragma once
// The range and value of a progress bar (TbsSkinGauge): a value outside the range is held at
// the nearer end, and an end moved past the other one takes the other one along. A range of
// one point (minimum equal to maximum) counts as done.

#include <algorithm>
#include <cstdint>

namespace keydec {

class GaugeRange {
public:
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Value() const { return value_; }

    void SetMin(int v) {
        min_ = v;
        max_ = std::max(max_, min_);
        SetValue(value_);
    }
    void SetMax(int v) {
        max_ = v;
        min_ = std::min(min_, max_);
        SetValue(value_);
    }
    void SetValue(int v) { value_ = std::clamp(v, min_, max_); }

    // How much of the range lies below the value, in `parts` (100: the percentage shown).
    int Done(int parts) const {
        if (max_ <= min_) return parts;
        return static_cast<int>((std::int64_t{value_} - min_) * parts /
                                (std::int64_t{max_} - min_));
    }

private:
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
};

}  // namespace keydec
