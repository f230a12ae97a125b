/*
 * Pins the exact bytes of the plain text report: a byte order mark, then one CRLF-ended line per
 * table row. Each test fills a small table, renders it through SaveToASCII and compares the whole
 * output, so padding and line ends count too.
 */
#include <gtest/gtest.h>

#include "ReportTestSupport.h"
#include "report/TextReport.h"

namespace keydec {
namespace {

using test::Render;
using test::SameBytes;

TEST(TextReport, PadsColumnsByCharactersWithBomAndCrlf) {
    ReportTable t(3, 3, 1);
    t.SetCell(0, 0, "Блок");
    t.SetCell(1, 0, "Дата");
    t.SetCell(2, 0, "Реле");
    t.SetCell(0, 1, "0000");
    t.SetCell(1, 1, "05-12");
    t.SetCell(2, 1, "Норма ");
    t.SetCell(0, 2, "0001");
    t.SetCell(2, 2, "Ошибка");
    // The second column is five wide because of "05-12", so "Дата" gets one blank of padding and
    // one as separator. The last column is not padded, and the unset cell in row 2 still takes its
    // five blanks.
    EXPECT_TRUE(SameBytes(Render(SaveToASCII, t),
                          "\xEF\xBB\xBF"
                          "Блок Дата  Реле\r\n"
                          "0000 05-12 Норма \r\n"
                          "0001       Ошибка\r\n"));
}

TEST(TextReport, WidthsCountCleanedCharacters) {
    ReportTable t(2, 2);
    t.SetCell(0, 0,
              "\xFF\xFE"
              "x");  // two replacement characters and x
    t.SetCell(1, 0, "y");
    t.SetCell(0, 1, "a\tb\nc");  // controls become blanks, so the line stays one line
    t.SetCell(1, 1, "z");
    // "a b c" makes the column five wide; the first cell counts as three characters although it
    // takes seven bytes, so two blanks of padding and the separator follow.
    EXPECT_TRUE(SameBytes(Render(SaveToASCII, t),
                          "\xEF\xBB\xBF"
                          "\xEF\xBF\xBD\xEF\xBF\xBDx   y\r\n"
                          "a b c z\r\n"));
}

TEST(TextReport, EmptyTablesGiveTheByteOrderMarkOrEmptyLines) {
    EXPECT_TRUE(SameBytes(Render(SaveToASCII, ReportTable()), "\xEF\xBB\xBF"));
    // Rows without columns still end their lines, hence two bare CRLFs.
    EXPECT_TRUE(SameBytes(Render(SaveToASCII, ReportTable(0, 2)), "\xEF\xBB\xBF\r\n\r\n"));
    ReportTable header(2, 1, 1);
    header.SetCell(0, 0, "Блок");
    header.SetCell(1, 0, "Дата");
    EXPECT_TRUE(SameBytes(Render(SaveToASCII, header),
                          "\xEF\xBB\xBF"
                          "Блок Дата\r\n"));
}

}  // namespace
}  // namespace keydec
