#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "report/Utf8.h"

namespace keydec {
namespace {

// The encoder and the decoder agree on every scalar value, in the shortest form.
TEST(Utf8, EveryCharacterEncodesAndDecodesBack) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp == 0xD800) cp = 0xE000;
        char bytes[4];
        const std::string_view text(bytes, WriteUtf8(bytes, cp));
        const std::size_t size = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        char32_t back = 0;
        if (text.size() != size || NextCodePoint(text, 0, back) != size || back != cp ||
            !ValidUtf8(text))
            FAIL() << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
}

// Broken input: each maximal invalid subsequence is one invalid character, and a U+FFFD that
// stands in the text is a character like any other.
TEST(Utf8, InvalidSubsequencesOneAtATime) {
    struct Case {
        std::string text;
        std::vector<char32_t> read;  // kNotUtf8 for an invalid subsequence
    };
    const char32_t X = kNotUtf8;
    const Case cases[] = {
        {"", {}},
        {"КС-45717 №1", {U'К', U'С', U'-', U'4', U'5', U'7', U'1', U'7', U' ', U'№', U'1'}},
        {"\xEF\xBF\xBD\xEF\xBF\xBF", {0xFFFD, 0xFFFF}},
        {"\xFF", {X}},
        {"\x80\xBF", {X, X}},                // stray continuation bytes
        {"\xD0", {X}},                       // cut off at the end
        {"\xD0\x41", {X, U'A'}},             // broken by ASCII, which stays
        {"\xE2\x82(", {X, U'('}},            // two of three: one invalid character
        {"\xC0\xAF", {X, X}},                // overlong: never a lead byte
        {"\xE0\x80\xAF", {X, X, X}},         // overlong three-byte form
        {"\xED\xA0\x80", {X, X, X}},         // a surrogate
        {"\xF4\x90\x80\x80", {X, X, X, X}},  // past U+10FFFF
        {"\xF0\x9F\x98", {X}},               // three of four
        {"\xF5\xFF", {X, X}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        std::vector<char32_t> read;
        char32_t cp;
        for (std::size_t i = 0; i < c.text.size();) {
            i = NextCodePoint(c.text, i, cp);
            read.push_back(cp);
        }
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(ValidUtf8(c.text), std::find(read.begin(), read.end(), X) == read.end());
    }
}

}  // namespace
}  // namespace keydec
