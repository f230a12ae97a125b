/*
 * Checks how a gauge's range and value become a percentage, and how that percentage is drawn as a
 * bar.
 */
#include <gtest/gtest.h>

#include "reader/Progress.h"

namespace keydec {
namespace {

TEST(Progress, PercentOfTheRange) {
    struct Case {
        int min, max, value, percent;
    };
    // For 4 in 1..10, 3 * 100 / 9 gives 33. Values outside the range stop at 0 or 100.
    for (const Case c : {Case{1, 10, 1, 0}, Case{1, 10, 4, 33}, Case{1, 10, 10, 100},
                         Case{1, 10, 11, 100}, Case{1, 511, 0, 0}, Case{0, 100, 0, 0},
                         Case{1, 1, 1, 100}, Case{1, 1, 2, 100}, Case{1, 511, 256, 50}}) {
        EXPECT_EQ(GaugePercent(c.min, c.max, c.value), c.percent)
            << c.min << ".." << c.max << " at " << c.value;
    }
}

TEST(Progress, Line) {
    EXPECT_EQ(GaugeLine(50, 4), "Считано ...50% [##  ]");
    EXPECT_EQ(GaugeLine(100, 2), "Считано ...100% [##]");
}

}  // namespace
}  // namespace keydec
