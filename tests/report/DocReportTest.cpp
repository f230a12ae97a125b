/*
 * Checks the RTF that SaveToDOC writes for a ReportTable, from the escaping of single texts up to
 * whole documents. RtfEscape is tested on its own first; the later tests render a table into a
 * string and compare all of it, search it for fragments, or take the column edges out with
 * CellEdges. The expected widths rest on 120 twips for a plain character, 132 for a bold one and a
 * gap of 108 on either side of a cell. The last tests cover texts full of RTF syntax and tables
 * without rows or columns.
 */
#include <gtest/gtest.h>

#include <regex>

#include "ReportTestSupport.h"
#include "report/DocReport.h"

namespace keydec {
namespace {

using test::Render;
using test::SameBytes;

TEST(RtfEscape, KeepsEveryTextPlainText) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"}{\\rtf1 \\par", "\\}\\{\\\\rtf1 \\\\par"},
        {"{\\b bold}\\line", "\\{\\\\b bold\\}\\\\line"},
        {"Жёлтый", "\\u1046\\'c6\\u1105\\'b8\\u1083\\'eb\\u1090\\'f2\\u1099\\'fb\\u1081\\'e9"},
        {"№5 €", "\\u8470\\'b95 \\u8364\\'88"},       // cp1251 has both
        {"ü中", "\\u252?\\u20013?"},                  // cp1251 has neither
        {"\xEF\xBF\xBD", "\\u-3?"},                   // above 0x7FFF: negative
        {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},  // a surrogate pair
        {"a\tb\r\nc", "a b { }c"},
        {"Q5   >", "Q5 { }{ }>"},
        {"  x ", " { }x "},
        {"x\xFFy", "x\\u-3?y"},
        {"5 - 24%: ' Kp '", "5 - 24%: ' Kp '"},
    };
    for (const auto& c : cases) EXPECT_EQ(RtfEscape(c.in), c.out) << c.in;
}

constexpr std::string_view kBorders =
    "\\clbrdrt\\brdrs\\brdrw10\\brdrcf1\\clbrdrl\\brdrs\\brdrw10\\brdrcf1"
    "\\clbrdrb\\brdrs\\brdrw10\\brdrcf1\\clbrdrr\\brdrs\\brdrw10\\brdrcf1";

TEST(DocReport, WritesOneTableWithABoldRepeatingHeader) {
    ReportTable t(2, 2, 1);
    t.SetCell(0, 0, "Блок");
    t.SetCell(1, 0, "Реле");
    t.SetCell(0, 1, "0000");
    t.SetCell(1, 1, "a{b}");
    const std::string b(kBorders);
    // Each column: 4 bold characters of 132 twips and the gaps of 108 on either side.
    const std::string cells = b + "\\cellx744" + b + "\\cellx1488\r\n";
    const std::string expected =
        "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049\\uc1\r\n"
        "{\\fonttbl{\\f0\\fswiss\\fcharset204\\fprq2 Arial;}}\r\n"
        "{\\colortbl;\\red192\\green192\\blue192;}\r\n"
        "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134\r\n"
        "\\trowd\\trgaph108\\trleft0\\trhdr" +
        cells +
        "\\pard\\intbl\\plain\\f0\\fs20\\lang1049\\b "
        "\\u1041\\'c1\\u1083\\'eb\\u1086\\'ee\\u1082\\'ea\\cell "
        "\\u1056\\'d0\\u1077\\'e5\\u1083\\'eb\\u1077\\'e5\\cell\\row\r\n"
        "\\trowd\\trgaph108\\trleft0" +
        cells +
        "\\pard\\intbl\\plain\\f0\\fs20\\lang1049 0000\\cell a\\{b\\}\\cell\\row\r\n"
        "\\pard\\plain\\f0\\fs20\\lang1049\\par\r\n"
        "}\r\n";
    EXPECT_TRUE(SameBytes(Render(SaveToDOC, t), expected));
}

// The first blank after \lang1049 only ends the control word, so a text that starts with a blank
// needs a second one. After \'f2 no such delimiter exists, and the single blank there belongs to
// the text.
TEST(DocReport, KeepsLeadingAndTrailingBlanksAndEmptyCells) {
    ReportTable t(3, 1);
    t.SetCell(0, 0, " Дата:");
    t.SetCell(2, 0, "Нет ");
    const std::string doc = Render(SaveToDOC, t);
    EXPECT_NE(doc.find("\\lang1049  \\u1044\\'c4\\u1072\\'e0\\u1090\\'f2\\u1072\\'e0:\\cell "
                       "\\cell \\u1053\\'cd\\u1077\\'e5\\u1090\\'f2 \\cell\\row"),
              std::string::npos)
        << doc;
    EXPECT_EQ(doc.find("\\trhdr"), std::string::npos) << "no header row in this table";
}

std::vector<int> CellEdges(const std::string& doc) {
    std::vector<int> edges;
    const std::regex cellx("\\\\cellx(\\d+)");
    // The regex iterator points into this string, so it needs a name that outlives the loop. The
    // column edges stand before the first \row, and \trowd does not match that search because its
    // backslash is followed by a t.
    const std::string firstRow = doc.substr(0, doc.find("\\row"));
    for (std::sregex_iterator it(firstRow.begin(), firstRow.end(), cellx), end; it != end; ++it)
        edges.push_back(std::stoi((*it)[1]));
    return edges;
}

TEST(DocReport, WideTablesTurnThePageAndThenShrinkToIt) {
    // The event log fits a portrait page.
    const std::string events = Render(SaveToDOC, test::EventLogLikeTable(3));
    EXPECT_NE(events.find("\\paperw11906\\paperh16838"), std::string::npos);
    EXPECT_LE(CellEdges(events).back(), 11906 - 2 * 1134);

    ReportTable wide(2, 1);
    wide.SetCell(0, 0, std::string(60, 'x'));
    wide.SetCell(1, 0, std::string(40, 'y'));
    const std::string landscape = Render(SaveToDOC, wide);
    EXPECT_NE(landscape.find("\\paperw16838\\paperh11906\\landscape"), std::string::npos);
    // 7416 and 12432 twips: the right edge is above the 9638 a portrait page leaves between its
    // margins, but within the 14570 of a landscape page, so the page turns and the widths stay.
    EXPECT_EQ(CellEdges(landscape), (std::vector<int>{60 * 120 + 216, 100 * 120 + 432}));

    // Now the columns want 7416 + 36216 = 43632 twips, too wide for landscape as well, so they
    // must shrink to 14570.
    wide.SetCell(1, 0, std::string(300, 'y'));
    const std::vector<int> shrunk = CellEdges(Render(SaveToDOC, wide));
    ASSERT_EQ(shrunk.size(), 2u);
    EXPECT_LE(shrunk[1], 16838 - 2 * 1134);
    // Up to 9 twips may be lost to rounding; more would mean the table no longer fills the page.
    EXPECT_GT(shrunk[1], 16838 - 2 * 1134 - 10);
    EXPECT_LT(shrunk[0], shrunk[1] - shrunk[0]) << "the longer text keeps the wider column";
}

TEST(DocReport, HostileTextsNeverOpenAGroupOrAControlWord) {
    const std::string doc = Render(SaveToDOC, test::HostileTable());
    // Every brace but the document's own and its tables' is escaped.
    int depth = 0, maxDepth = 0;
    std::size_t closedAt = 0;
    for (std::size_t i = 0; i < doc.size(); ++i) {
        // A backslash takes the next character with it, so escaped braces and backslashes are not
        // counted. For a control word this skips just its first letter, which is never a brace.
        if (doc[i] == '\\') {
            ++i;
            continue;
        }
        if (doc[i] == '{') maxDepth = std::max(maxDepth, ++depth);
        // Only the first return to depth 0 is kept: a brace slipping out of a cell would close the
        // document early and leave a smaller position here.
        if (doc[i] == '}' && --depth == 0 && closedAt == 0) closedAt = i;
    }
    EXPECT_EQ(depth, 0);
    // The closing brace is followed by CR and LF, so it is the third byte from the end.
    EXPECT_EQ(closedAt, doc.size() - 3) << "the document must close at its end only";
    EXPECT_EQ(maxDepth, 3) << "font table entries are the deepest groups";
    EXPECT_EQ(doc.find("\\rtf1 \\par"), std::string::npos);
    EXPECT_NE(doc.find("\\\\rtf1 \\\\par"), std::string::npos);
    for (unsigned char c : doc) EXPECT_LT(c, 0x80) << "the file is 7-bit";
}

TEST(DocReport, EmptyTableIsADocumentWithoutATable) {
    for (const ReportTable& t : {ReportTable(), ReportTable(0, 3), ReportTable(3, 0)}) {
        const std::string doc = Render(SaveToDOC, t);
        EXPECT_EQ(doc.find("\\trowd"), std::string::npos);
        EXPECT_TRUE(doc.ends_with("\\par\r\n}\r\n"));
    }
}

}  // namespace
}  // namespace keydec
