/*
 * Checks the HTML that SaveToHTML writes for a ReportTable. HtmlEscape is tried on single texts;
 * then whole documents are compared byte for byte, each put together from kHead, the table
 * sections expected and kTail. The last test renders texts full of markup and walks through every
 * tag after the head to see that none came from a cell.
 */
#include <gtest/gtest.h>

#include "ReportTestSupport.h"
#include "report/HtmlReport.h"

namespace keydec {
namespace {

using test::Render;
using test::SameBytes;

// The opening tag around kept blanks. The escape cases build their expected output from it, and
// the tag check in the last test accepts a span only if it equals this string exactly.
const std::string S = "<span style=\"mso-spacerun:yes\">";

// HTML folds runs of blanks and drops them at the edges of a cell, so these become no-break spaces
// inside a span, while a single blank between words stays as it is. The ampersand of a text is
// escaped too, otherwise a typed "&nbsp;" would turn into a blank.
TEST(HtmlEscape, KeepsEveryTextTextAndEveryBlank) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & b \"c\" 'd'", "a &amp; b &quot;c&quot; &#39;d&#39;"},
        {"&nbsp;", "&amp;nbsp;"},
        {"Норма 007", "Норма 007"},
        {" Дата:", S + "&nbsp;</span>Дата:"},
        {"Нет ", "Нет" + S + "&nbsp;</span>"},
        {"Q5   >", "Q5" + S + "&nbsp;&nbsp;&nbsp;</span>&gt;"},
        {"  ", S + "&nbsp;&nbsp;</span>"},
        {"", ""},
        {"x\ty", "x y"},
        {"x\xFFy", "x\xEF\xBF\xBDy"},
        {"\xC2\xA0", "\xC2\xA0"},  // a no-break space of the text stays one
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
}

constexpr std::string_view kHead =
    "\xEF\xBB\xBF<!DOCTYPE html>\r\n"
    "<html lang=\"ru\">\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
    "<title>Отчет</title>\r\n"
    "<style>\r\n"
    "table { border-collapse: collapse; }\r\n"
    "th, td { border: 1px solid silver; padding: 1px 4px; text-align: left; "
    "vertical-align: top; font-family: Tahoma, Arial, sans-serif; font-size: 10pt; }\r\n"
    ".t { mso-number-format: \"\\@\"; }\r\n"
    "</style>\r\n"
    "</head>\r\n"
    "<body>\r\n"
    "<table width=\"100%\" cellspacing=\"0\">\r\n";
constexpr std::string_view kTail = "</table>\r\n</body>\r\n</html>\r\n";

TEST(HtmlReport, WritesHeaderCellsAndTextCells) {
    ReportTable t(2, 3, 1);
    t.SetCell(0, 0, "Блок");
    t.SetCell(1, 0, "Реле");
    t.SetCell(0, 1, "0000");
    t.SetCell(1, 1, "a<b");
    t.SetCell(0, 2, "05-12");
    // Both the class, through mso-number-format, and sdnum mark the cell as text. Without them a
    // spreadsheet could read "0000" as the number 0 and "05-12" as a date. The empty last cell
    // carries them as well.
    const std::string a = " class=\"t\" sdnum=\"1049;0;@\">";
    EXPECT_TRUE(SameBytes(Render(SaveToHTML, t), std::string(kHead) +
                                                     "<thead>\r\n"
                                                     "<tr><th" +
                                                     a + "Блок</th><th" + a +
                                                     "Реле</th></tr>\r\n"
                                                     "</thead>\r\n"
                                                     "<tbody>\r\n"
                                                     "<tr><td" +
                                                     a + "0000</td><td" + a +
                                                     "a&lt;b</td></tr>\r\n"
                                                     "<tr><td" +
                                                     a + "05-12</td><td" + a +
                                                     "</td></tr>\r\n"
                                                     "</tbody>\r\n" +
                                                     std::string(kTail)));
}

// A section is written only if it has rows: no fixed rows means no thead, fixed rows alone mean no
// tbody, and an empty table leaves just the table element itself.
TEST(HtmlReport, TablesWithoutHeaderOrRows) {
    ReportTable summary(1, 1);
    summary.SetCell(0, 0, "x");
    EXPECT_TRUE(SameBytes(Render(SaveToHTML, summary),
                          std::string(kHead) +
                              "<tbody>\r\n<tr><td class=\"t\" sdnum=\"1049;0;@\">x</td></tr>\r\n"
                              "</tbody>\r\n" +
                              std::string(kTail)));
    ReportTable header(1, 1, 1);
    header.SetCell(0, 0, "Блок");
    EXPECT_TRUE(SameBytes(Render(SaveToHTML, header),
                          std::string(kHead) +
                              "<thead>\r\n<tr><th class=\"t\" sdnum=\"1049;0;@\">Блок</th></tr>\r\n"
                              "</thead>\r\n" +
                              std::string(kTail)));
    EXPECT_TRUE(
        SameBytes(Render(SaveToHTML, ReportTable()), std::string(kHead) + std::string(kTail)));
}

TEST(HtmlReport, HostileTextsAddNoMarkup) {
    const std::string doc = Render(SaveToHTML, test::HostileTable());
    // The head is cut off because its meta, title and style tags are not in the list of known
    // ones.
    const std::string body = doc.substr(kHead.size());
    // The only elements are the table's own and the blank-keeping spans.
    std::size_t tags = 0;
    for (std::size_t at = body.find('<'); at != std::string::npos; at = body.find('<', at + 1)) {
        // The tag runs to the next '>', which is its own end as long as every '>' inside a text is
        // written as &gt;.
        const std::string_view tag(body.data() + at, body.find('>', at) - at + 1);
        // The blank in "<td " and "<th " matters: these tags carry attributes, and "<th " does not
        // match "<thead>", which has its own entry.
        const bool known = tag.starts_with("<tr>") || tag.starts_with("</tr>") ||
                           tag.starts_with("<td ") || tag.starts_with("</td>") ||
                           tag.starts_with("<th ") || tag.starts_with("</th>") ||
                           tag.starts_with("<thead>") || tag.starts_with("</thead>") ||
                           tag.starts_with("<tbody>") || tag.starts_with("</tbody>") || tag == S ||
                           tag == "</span>" || tag.starts_with("</table>") ||
                           tag.starts_with("</body>") || tag.starts_with("</html>");
        EXPECT_TRUE(known) << tag;
        ++tags;
    }
    // Without this a body holding no tags at all would pass the loop unchecked.
    EXPECT_GT(tags, 0u);
    EXPECT_NE(doc.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(doc.find("&lt;!-- --&gt;]]&gt;&amp;amp;"), std::string::npos);
    // Unsigned, so the bytes of UTF-8 sequences count as 0x80 and above and pass; a signed char
    // would make them negative.
    for (unsigned char c : body) EXPECT_TRUE(c >= 0x20 || c == '\r' || c == '\n') << int(c);
}

}  // namespace
}  // namespace keydec
