/*
 * Checks the two number formatters: FormatNumber, which rounds and groups digits, and PadNumber,
 * which fills up with zeros on the left.
 */
#include <gtest/gtest.h>

#include <string>

#include "report/NumberText.h"
#include "report/PadNumber.h"

namespace keydec {
namespace {

const std::string kNbsp = "\xC2\xA0";

// Rounding comes before grouping: 999.96 with one decimal becomes 1000.0 and only then gains a
// separator. The minus sign is not counted as a digit, and with 0 decimals the decimal separator
// is left out.
TEST(NumberText, GroupedWithTheGivenSeparator) {
    const struct {
        double value;
        int decimals;
        const char* separator;
        std::string text;
    } cases[] = {
        {1234567.891, 2, ",", "1" + kNbsp + "234" + kNbsp + "567,89"},
        {999.96, 1, ",", "1" + kNbsp + "000,0"},
        {-1234, 0, ".", "-1" + kNbsp + "234"},
        {12, 0, ",", "12"},
        {0.4364, 2, ".", "0.44"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatNumber(c.value, c.decimals, c.separator), c.text) << c.value;
    }
}

// The digit count is a minimum: 255 with 2 stays whole, and 0 with 0 still gives one digit. The
// 20-digit value is the largest a uint64 holds.
TEST(PadNumber, PadsToDigitsAndNeverCuts) {
    struct Case {
        std::uint64_t value;
        unsigned digits;
        const char* text;
    };
    const Case cases[] = {
        {7, 3, "007"},
        {255, 2, "255"},
        {0, 2, "00"},
        {0, 0, "0"},
        {327675, 5, "327675"},
        {65535, 5, "65535"},
        {5454, 4, "5454"},
        {1, 4, "0001"},
        {18446744073709551615u, 3, "18446744073709551615"},
        {42, 16, "0000000000000042"},
        {18446744073709551615u, 14, "18446744073709551615"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PadNumber(c.value, c.digits), c.text) << c.value << " with " << c.digits;
    }
}

}  // namespace
}  // namespace keydec
