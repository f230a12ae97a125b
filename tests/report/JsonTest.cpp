/*
 * Checks how texts and numbers become JSON and how a flat object of text fields is written and
 * read back. JsonString and JsonKeptString are compared side by side on the same inputs, with
 * WriteJsonString filling a caller's buffer to the same result as JsonString. The FlatJson tests
 * send fields through WriteFlatJson and ParseFlatJson, expecting equal bytes or equal texts, and
 * then hold the parser to its exact error messages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "report/Json.h"
#include "report/Utf8.h"

namespace keydec {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// Both string forms: what a user is shown, and what is kept of what a user typed.
TEST(JsonString, EscapesAndCleans) {
    struct Case {
        std::string text;
        std::string shown;
        std::string kept;
    };
    const Case cases[] = {
        {"", R"("")", R"("")"},
        {"Норма ", "\"Норма \"", "\"Норма \""},
        {"a\"b\\c/", R"("a\"b\\c/")", R"("a\"b\\c/")"},
        {"line\nnext\ttab\r", R"("line next tab ")", R"("line\u000anext\u0009tab\u000d")"},
        {std::string("\x01\x1f\x7f", 3), R"("   ")", "\"\\u0001\\u001f\x7f\""},
        {std::string("nul\0end", 7), R"("nul end")", R"("nul\u0000end")"},
        {"\xC2\x85", R"(" ")", "\"\xC2\x85\""},  // a C1 control: JSON takes it as it is
        {"\xF0\x9F\x99\x82", "\"\xF0\x9F\x99\x82\"", "\"\xF0\x9F\x99\x82\""},
        {"\xE2\x80\xA8", "\"\xE2\x80\xA8\"", "\"\xE2\x80\xA8\""},  // U+2028 is no control
        {"KS\xFF-1", "\"KS" + R + "-1\"", "\"KS" + R + "-1\""},    // a stray byte
        {"\xD0", "\"" + R + "\"", "\"" + R + "\""},                // cut off at the end
        {"\xE2\x82x", "\"" + R + "x\"", "\"" + R + "x\""},         // one U+FFFD for the pair
        {"\xC0\xAF", "\"" + R + R + "\"", "\"" + R + R + "\""},    // overlong "/"
        {"\xED\xA0\x80", "\"" + R + R + R + "\"", "\"" + R + R + R + "\""},  // a surrogate
        {"\xF4\x90\x80\x80\"", "\"" + R + R + R + R + "\\\"\"", "\"" + R + R + R + R + "\\\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(JsonString(c.text), c.shown);
        EXPECT_EQ(JsonKeptString(c.text), c.kept);
        // The buffer has to fit the longest result, not the input: the three bytes of a surrogate
        // become three U+FFFD of three bytes each, and with the quotes that makes 11. The function
        // returns the length written, and nothing past it is compared.
        std::string buffer(JsonStringBound(c.text.size()), '\0');
        EXPECT_EQ(std::string(buffer.data(), WriteJsonString(buffer.data(), c.text)), c.shown);
    }
}

TEST(JsonNumber, ShortestFormThatReadsBackAndNullForWhatJsonCannotHold) {
    const std::pair<double, std::string> cases[] = {
        {0, "0"},
        {12.5, "12.5"},
        {0.1, "0.1"},
        {125000, "125000"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(JsonNumber(v), text) << v;
}

// The bytes earlier versions wrote: files already in archives read and are written again the
// same.
TEST(FlatJson, WritesTheArchivesFormat) {
    const std::string text = WriteFlatJson(
        {{"id", "01473"}, {"crane", "КС \"№12\"\t\\"}, {"craneGroup", "A5"}, {"empty", ""}});
    EXPECT_EQ(text,
              "{\n"
              "  \"id\": \"01473\",\n"
              "  \"crane\": \"КС \\\"№12\\\"\\u0009\\\\\",\n"
              "  \"craneGroup\": \"A5\",\n"
              "  \"empty\": \"\"\n"
              "}\n");
    EXPECT_EQ(WriteFlatJson({}), "{\n}\n");
    std::string error;
    const auto back = ParseFlatJson(text, error);
    ASSERT_TRUE(back) << error;
    // Writing the parsed fields again must give the same bytes, so the parser has to keep the
    // order of the fields as well as their texts.
    EXPECT_EQ(WriteFlatJson(back->fields), text);
}

// Every character a valid text can hold comes back as it was; broken UTF-8 comes back as the
// cells show it, so that the file is always valid.
TEST(FlatJson, AnyTextComesBack) {
    // All one- and two-byte characters, including NUL, the quote, the backslash and the C1
    // controls; the next loop adds three-byte ones and the first and last of four bytes.
    std::string every;
    for (char32_t cp = 0; cp < 0x800; ++cp) AppendUtf8(every, cp);
    for (char32_t cp : {0x2028, 0xFEFF, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF}) AppendUtf8(every, cp);
    const std::pair<std::string, std::string> cases[] = {
        {every, every},
        {"KS\xFF-1", "KS" + R + "-1"},
        {"\xD0\x96\xD0", "Ж" + R},
        {"\xED\xB0\x80|\xC1\xBF|\xF8\x88\x80\x80\x80",
         R + R + R + "|" + R + R + "|" + R + R + R + R + R},
    };
    for (const auto& [text, back] : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        // The text serves as name and value at once, so both ways through the writer and the
        // parser are covered.
        const std::string written = WriteFlatJson({{text, text}});
        EXPECT_TRUE(ValidUtf8(written));
        std::string error;
        const auto parsed = ParseFlatJson(written, error);
        ASSERT_TRUE(parsed) << error;
        ASSERT_EQ(parsed->fields.size(), 1u);
        EXPECT_EQ(parsed->fields[0].first, back);
        EXPECT_EQ(parsed->fields[0].second, back);
    }
}

TEST(FlatJson, ReadsTheGrammarAndRefusesTheRest) {
    std::string error;
    const auto read = ParseFlatJson(
        " \r\n\t{\"a\" :\"\\u00e9\\ud83d\\ude00\\/\\b\\f\\n\\r\\t\", \"b\":\"\\u0000\\uFFFF\"}\n",
        error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->Get("a"), "é\xF0\x9F\x98\x80/\b\f\n\r\t");
    EXPECT_EQ(read->Get("b"), std::string("\0\xEF\xBF\xBF", 4));
    EXPECT_EQ(read->Get("missing"), "");

    // Offsets count bytes from 0. A wrong token is reported where it starts: in {"a":1} the 1 is
    // byte 5. Inside a quoted text the offset is where reading stopped, past the offending
    // character: the q of "\q" is byte 7, and the message says 8. A repeated name is reported at
    // its opening quote, and broken UTF-8 without an offset.
    const std::pair<std::string, std::string> refused[] = {
        {"", "ожидалась '{' в байте 0"},
        {"[]", "ожидалась '{' в байте 0"},
        {"\xEF\xBB\xBF{}", "ожидалась '{' в байте 0"},  // a byte-order mark
        {"{", "ожидалось имя поля в байте 1"},
        {R"({"a":1})", "ожидался текст в кавычках в байте 5"},
        {R"({"a":"b",})", "ожидалось имя поля в байте 9"},
        {R"({"a":"b"} x)", "лишний текст после объекта в байте 10"},
        {R"({"a":"b", "a":"c"})", "поле названо второй раз в байте 10"},
        {"{\"a\":\"\n\"}", "ожидался текст в кавычках в байте 7"},
        {R"({"a":"\q"})", "ожидался текст в кавычках в байте 8"},
        {R"({"a":"\u12"})", "ожидался текст в кавычках в байте 11"},
        // Halves of a surrogate pair alone stand for no character.
        {R"({"a":"\ud800"})", "ожидался текст в кавычках в байте 12"},
        {R"({"a":"\ud800\u0041"})", "ожидался текст в кавычках в байте 18"},
        {R"({"a":"\udc00\ud800"})", "ожидался текст в кавычках в байте 12"},
        {"{\"a\":\"KS\xFF-1\"}", "текст не в кодировке UTF-8"},
        {"{\"a\":\"\xED\xA0\x80\"}", "текст не в кодировке UTF-8"},
    };
    for (const auto& [text, why] : refused) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_FALSE(ParseFlatJson(text, error));
        EXPECT_EQ(error, why);
    }
}

}  // namespace
}  // namespace keydec
