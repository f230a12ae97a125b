#include <gtest/gtest.h>

#include "report/CellText.h"

namespace keydec {
namespace {

struct Case {
    std::string in;
    std::string out;
};

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(CellText, ReplacesInvalidUtf8PerMaximalSubsequenceAndControlsByBlanks) {
    const Case cases[] = {
        {"Норма 007", "Норма 007"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // a valid four-byte sequence stays
        {"\xC2\xA0", "\xC2\xA0"},                  // no-break space is not a control
        {"\x80", R},                               // a stray continuation byte
        {"a\xC3", "a" + R},                        // cut off at the end
        {"\xC3(", R + "("},                        // broken by an ASCII byte, which stays
        {"\xE2\x82(", R + "("},                    // two bytes of three: one replacement
        {"\xC0\xAF", R + R},                       // overlong: never a valid lead byte
        {"\xE0\x80\xAF", R + R + R},               // overlong three-byte form
        {"\xED\xA0\x80", R + R + R},               // a surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},       // past U+10FFFF
        {"\xF5\xFF", R + R},
        {"\xD0\x96\xD0", "Ж" + R},
        {"a\tb\r\nc\x7F", "a b  c "},
        {std::string("x\0y", 3), "x y"},
        {"\xC2\x85|\xC2\x9F", " | "},  // C1 controls
    };
    for (const Case& c : cases) EXPECT_EQ(CleanCellText(c.in), c.out) << c.in;
}

TEST(CellText, CodePointsCountCharacters) {
    EXPECT_EQ(CellCodePoints("Жёлтый"), U"Жёлтый");
    EXPECT_EQ(CellCodePoints("\xFF\xFE"
                             "x"),
              U"\uFFFD\uFFFDx");
    EXPECT_EQ(CellCodePoints(""), U"");
}

}  // namespace
}  // namespace keydec
