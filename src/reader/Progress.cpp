/*
 * Works out how full a read's progress bar is and draws it as one line of text.
 */
#include "reader/Progress.h"

#include <algorithm>

namespace keydec {

int GaugePercent(int minimum, int maximum, int value) {
    if (maximum <= minimum) return 100;
    const long long v = std::clamp(value, minimum, maximum);
    // The long long arithmetic keeps wide ranges from overflowing; 3 in 1 to 4 gives 200 / 3, cut
    // to 66.
    return static_cast<int>((v - minimum) * 100 / (static_cast<long long>(maximum) - minimum));
}

std::string GaugeLine(int percent, int width) {
    const int filled = width * percent / 100;
    std::string line = kGaugeText + std::to_string(percent) + "% [";
    for (int i = 0; i < width; ++i) line += i < filled ? "#" : " ";
    return line + "]";
}

}  // namespace keydec
