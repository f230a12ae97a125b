// Every output shows a cell with the same characters: the text, HTML and Excel reports read
// back, and the JSON and plain text that keydec prints.
#include <gtest/gtest.h>

#include <sstream>

#include "JsonRows.h"
#include "XlsWalk.h"
#include "cli/TablePrint.h"
#include "report/HtmlReport.h"
#include "report/TextReport.h"
#include "report/XlsReport.h"

namespace keydec::cli {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// `cell` holds the raw bytes put into the table and `shown` the text that the five outputs must
// give back alike.
struct Case {
    std::string cell;
    std::string shown;
};

// A control character becomes one blank, so "\r\n" gives two, and U+0085, though two bytes long,
// gives one. In broken UTF-8 a well-begun but cut-off sequence such as E2 82 gives one R, while ED
// A0 80 gives three and F4 90 80 80 four, one for each byte. The length 17 keeps the NUL inside
// its cell, and the split literal keeps "C1" from being read as part of the hex escape \x85.
const Case kCases[] = {
    {"<script>alert(1)</script>", "<script>alert(1)</script>"},
    {"a & b \"c\" 'd' \\ {x}", "a & b \"c\" 'd' \\ {x}"},
    {std::string("tab\there\r\nnul\0end", 17), "tab here  nul end"},
    {"bad \xFF\xC3( \xE2\x82 end", "bad " + R + R + "( " + R + " end"},
    {"\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80", R + R + "|" + R + R + R + "|" + R + R + R + R},
    {"\xC2\x85"
     "C1\x7F\x1B[31m",
     " C1  [31m"},
    {"\xF0\x9F\x99\x82 Норма ", "\xF0\x9F\x99\x82 Норма "},
    {"  two  blanks ", "  two  blanks "},
    {"=1+1", "=1+1"},
    {"", ""},
};

// One column, so that neither text output pads a cell.
ReportTable HostileColumn() {
    ReportTable table(1, std::size(kCases));
    for (std::size_t r = 0; r < std::size(kCases); ++r) table.SetCell(0, r, kCases[r].cell);
    return table;
}

// Text behind the last `end` fails the test, while "a\r\nb\r\n" gives {"a", "b"}. An `end` that
// survived inside a cell would give an extra line and trip the count check of the caller.
std::vector<std::string> Lines(std::string text, std::string_view end) {
    std::vector<std::string> lines;
    for (std::size_t at; (at = text.find(end)) != std::string::npos;) {
        lines.push_back(text.substr(0, at));
        text.erase(0, at + end.size());
    }
    EXPECT_EQ(text, "") << "a last line without its end";
    return lines;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so one call never decodes its own result again.
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
}

// The cells of the HTML table as a browser reads them; the writer's runs of &nbsp; in a
// "mso-spacerun" span stand for blanks.
std::vector<std::string> HtmlCells(const std::string& doc) {
    std::vector<std::string> cells;
    for (std::size_t at = 0; (at = doc.find("<td", at)) != std::string::npos;) {
        const std::size_t from = doc.find('>', at) + 1;
        const std::size_t to = doc.find("</td>", from);
        std::string cell = doc.substr(from, to - from);
        // The spans are resolved before the entities, while a "<" from a cell is still "&lt;" and
        // cannot pass for markup.
        for (std::size_t s;
             (s = cell.find("<span style=\"mso-spacerun:yes\">")) != std::string::npos;) {
            const std::size_t e = cell.find("</span>", s);
            std::string run = cell.substr(s, e - s);
            // `run` still has its opening tag but not "</span>": with two blanks, 12 characters
            // follow the '>', and 12 / 6 = 2.
            const std::size_t blanks = (run.size() - run.find('>') - 1) / 6;  // "&nbsp;"
            cell.replace(s, e + 7 - s, std::string(blanks, ' '));
        }
        // "&amp;" has to come last: decoded first, it would turn "&amp;lt;" into "&lt;" and then
        // into "<".
        for (const auto& [entity, text] : {std::pair{"&lt;", "<"},
                                           {"&gt;", ">"},
                                           {"&quot;", "\""},
                                           {"&#39;", "'"},
                                           {"&amp;", "&"}}) {
            ReplaceAll(cell, entity, text);
        }
        cells.push_back(cell);
        at = to;
    }
    return cells;
}

TEST(OutputCleaning, EveryOutputShowsTheSameCharacters) {
    const ReportTable table = HostileColumn();
    const auto render = [&](auto writer) {
        std::ostringstream out;
        writer(table, out);
        return out.str();
    };

    std::string txt = render(SaveToASCII);
    ASSERT_EQ(txt.rfind("\xEF\xBB\xBF", 0), 0u);
    const std::vector<std::string> txtLines = Lines(txt.substr(3), "\r\n");
    const std::vector<std::string> plainLines = Lines(render(PrintTableText), "\n");
    const std::vector<std::string> htmCells = HtmlCells(render(SaveToHTML));
    const test::XlsWalk xls = test::WalkXls(render(SaveToXLS));
    const auto json = testing::ParseJsonRows(render(PrintTableJson));
    ASSERT_TRUE(json.has_value());

    // The loop below indexes these four results by r, so their sizes must hold first.
    ASSERT_EQ(txtLines.size(), std::size(kCases));
    ASSERT_EQ(plainLines.size(), std::size(kCases));
    ASSERT_EQ(htmCells.size(), std::size(kCases));
    ASSERT_EQ(json->size(), std::size(kCases));
    for (std::size_t r = 0; r < std::size(kCases); ++r) {
        const Case& c = kCases[r];
        SCOPED_TRACE(c.shown);
        // The key is row, then column, the reverse of SetCell.
        const auto cell = xls.cells.find({static_cast<std::uint32_t>(r), 0});
        EXPECT_EQ(txtLines[r], c.shown) << "txt";
        EXPECT_EQ(htmCells[r], c.shown) << "htm";
        // A cell absent from the workbook counts as empty text, which only the last case accepts.
        EXPECT_EQ(cell == xls.cells.end() ? "" : cell->second.text, c.shown) << "xls";
        EXPECT_EQ((*json)[r], std::vector<std::string>{c.shown}) << "json";
        EXPECT_EQ(plainLines[r], c.shown) << "plain";
    }
}

}  // namespace
}  // namespace keydec::cli
