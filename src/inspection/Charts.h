#pragma once
// The protocol's charts: inline SVG, sized for an A4 page, every label through the
// SVG text escaping.

#include <string>
#include <string_view>
#include <vector>

namespace keydec {

struct Bar {
    std::string label;
    std::string subLabel;  // a second line under the label, or empty
    std::string valueText;
    double value = 0;
    bool alert = false;
};

// Vertical bars with their values above them and their labels below.
std::string BarChart(const std::vector<Bar>& bars, std::string_view axisNote, double kWidth = 600,
                     double height = 170);

// One horizontal bar of a share, with the 100 % mark; `sep` is the decimal separator.
std::string LifeBar(double percent, std::string_view sep);

}  // namespace keydec
