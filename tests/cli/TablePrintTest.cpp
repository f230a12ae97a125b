/*
 * Prints small tables as JSON and as plain text and compares what comes out with the cells put in.
 * The JSON is parsed back into rows, so those checks rest on cell values and not on layout, except
 * for the empty table, whose exact text is fixed. The plain text is compared as a whole, because
 * there the padding is what matters.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "JsonRows.h"
#include "cli/TablePrint.h"

namespace keydec::cli {
namespace {

// Cell (1, 2) is never set and must print like the empty string set beside it; the line break in
// (0, 2) must come back as a blank.
ReportTable Sample() {
    ReportTable t(3, 3, 1);
    t.SetCell(0, 0, "Блок");
    t.SetCell(1, 0, "x");
    t.SetCell(2, 0, "Реле");
    t.SetCell(0, 1, "0000");
    t.SetCell(1, 1, "Нет ");
    t.SetCell(2, 1, "Работа");
    t.SetCell(0, 2, "\"q\"\n");
    t.SetCell(2, 2, "");
    return t;
}

TEST(PrintTableJson, EveryCellComesBack) {
    std::ostringstream out;
    PrintTableJson(Sample(), out);
    const auto rows = testing::ParseJsonRows(out.str());
    ASSERT_TRUE(rows.has_value()) << out.str();
    const testing::Rows want = {
        {"Блок", "x", "Реле"}, {"0000", "Нет ", "Работа"}, {"\"q\" ", "", ""}};
    EXPECT_EQ(*rows, want);

    std::ostringstream empty;
    PrintTableJson(ReportTable(), empty);
    EXPECT_EQ(empty.str(), "[\n]\n");
}

// A row larger than the printer's buffer, and rows that fill it many times over.
TEST(PrintTableJson, RowsLargerThanTheBuffer) {
    std::string large;
    for (int i = 0; i < 30000; ++i) large += "\"\xFF\x01Ж";  // 180 KB, 270 KB as JSON
    ReportTable t(2, 400);
    for (std::size_t r = 0; r < t.RowCount(); ++r) t.SetCell(0, r, std::string(300, 'a'));
    t.SetCell(1, 7, large);
    std::ostringstream out;
    PrintTableJson(t, out);
    const auto rows = testing::ParseJsonRows(out.str());
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), t.RowCount());
    for (const auto& row : *rows) ASSERT_EQ(row[0], std::string(300, 'a'));
    std::string cleaned;
    for (int i = 0; i < 30000; ++i) cleaned += "\"\xEF\xBF\xBD Ж";
    // EXPECT_TRUE on == keeps a failure from printing two strings of 210,000 bytes.
    EXPECT_TRUE((*rows)[7][1] == cleaned);
    // The cell below the large one was never set, so nothing of the large text may carry over.
    EXPECT_EQ((*rows)[8][1], "");
}

// A column is as wide as its widest cell plus one blank: "Датчик" gets two, since "abcdefg" has 7
// characters. The last column gets no padding.
TEST(PrintTableText, PadsColumnsByCharacters) {
    ReportTable t(3, 2);
    t.SetCell(0, 0, "Датчик");  // 6 characters, 12 bytes
    t.SetCell(1, 0, "ab");
    t.SetCell(2, 0, "end");
    t.SetCell(0, 1, "abcdefg");
    t.SetCell(1, 1, "Нет ");
    t.SetCell(2, 1, "Работа");
    std::ostringstream out;
    PrintTableText(t, out);
    EXPECT_EQ(out.str(),
              "Датчик  ab   end\n"
              "abcdefg Нет  Работа\n");
}

}  // namespace
}  // namespace keydec::cli
