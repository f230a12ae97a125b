#include <gtest/gtest.h>

#include "ReportTestSupport.h"
#include "XlsWalk.h"
#include "report/CellText.h"
#include "report/XlsReport.h"

namespace keydec {
namespace {

using test::Render;
using test::SameBytes;
using test::WalkXls;

// Every non-empty cell of the table, cleaned, is a text cell of the sheet, bold in the
// header rows; nothing else is.
void ExpectCells(const test::XlsWalk& walk, const ReportTable& table) {
    std::size_t expected = 0;
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        for (std::size_t c = 0; c < table.ColCount(); ++c) {
            if (table.Cell(c, r).empty()) continue;
            ++expected;
            const auto it =
                walk.cells.find({static_cast<std::uint32_t>(r), static_cast<std::uint16_t>(c)});
            if (it == walk.cells.end()) {
                ADD_FAILURE() << "no cell (" << r << ", " << c << ")";
                continue;
            }
            EXPECT_EQ(it->second.text, CleanCellText(table.Cell(c, r)))
                << "cell (" << r << ", " << c << ")";
            EXPECT_EQ(it->second.bold, r < table.FixedRows()) << "cell (" << r << ", " << c << ")";
        }
    }
    EXPECT_EQ(walk.cells.size(), expected);
}

TEST(XlsReport, EveryTableShapeWalksCleanAndHoldsItsCells) {
    const struct {
        const char* name;
        ReportTable table;
    } cases[] = {
        {"empty", ReportTable()},
        {"columns, no rows", ReportTable(10, 0)},
        {"header only", test::EventLogLikeTable(0)},
        {"summary", test::SummaryLikeTable()},
        {"hostile", test::HostileTable()},
        {"one block of rows and one more", test::EventLogLikeTable(32)},
        {"event log, full key", test::EventLogLikeTable(5455)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::XlsWalk walk = WalkXls(Render(SaveToXLS, c.table));
        ExpectCells(walk, c.table);
        EXPECT_EQ(walk.columnWidths.size(), c.table.ColCount());
    }
}

// The records of the Workbook stream with the given number, header included.
std::vector<std::string> Records(const std::vector<std::uint8_t>& stream, std::uint16_t id) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const std::uint16_t rid = static_cast<std::uint16_t>(stream[at] | stream[at + 1] << 8);
        const std::size_t len = stream[at + 2] | stream[at + 3] << 8;
        if (rid == 0 && len == 0) break;  // the padding
        if (rid == id) out.emplace_back(reinterpret_cast<const char*>(&stream[at]), len + 4);
        at += 4 + len;
    }
    return out;
}

TEST(XlsReport, TinyTableRecordsByteForByte) {
    ReportTable t(2, 2, 1);
    t.SetCell(0, 0, "Блок");
    t.SetCell(1, 0, "x");
    t.SetCell(0, 1, "0000");
    const std::vector<std::uint8_t> stream = XlsWorkbookStream(t);
    EXPECT_EQ(stream.size(), 4096u);

    using namespace std::string_literals;
    // Three references to three strings; Cyrillic as UTF-16, the others as 8-bit.
    EXPECT_TRUE(SameBytes(Records(stream, 0x00FC).at(0),
                          "\xFC\x00\x1E\x00"
                          "\x03\x00\x00\x00\x03\x00\x00\x00"
                          "\x04\x00\x01\x11\x04\x3B\x04\x3E\x04\x3A\x04"
                          "\x01\x00\x00x"
                          "\x04\x00\x00"
                          "0000"s));
    EXPECT_TRUE(SameBytes(Records(stream, 0x0200).at(0),
                          "\x00\x02\x0E\x00"
                          "\x00\x00\x00\x00\x02\x00\x00\x00"
                          "\x00\x00\x02\x00\x00\x00"s));
    // Row 0 spans columns 0-1, row 1 column 0; default height, the default cell format.
    const auto rows = Records(stream, 0x0208);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(SameBytes(rows[0],
                          "\x08\x02\x10\x00"
                          "\x00\x00\x00\x00\x02\x00\xFF\x00"
                          "\x00\x00\x00\x00\x00\x01\x0F\x00"s));
    EXPECT_TRUE(SameBytes(rows[1],
                          "\x08\x02\x10\x00"
                          "\x01\x00\x00\x00\x01\x00\xFF\x00"
                          "\x00\x00\x00\x00\x00\x01\x0F\x00"s));
    // Header cells in format 17 (bold text), the others in 16 (text).
    const auto labels = Records(stream, 0x00FD);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_TRUE(SameBytes(labels[0],
                          "\xFD\x00\x0A\x00"
                          "\x00\x00\x00\x00\x11\x00\x00\x00\x00\x00"s));
    EXPECT_TRUE(SameBytes(labels[1],
                          "\xFD\x00\x0A\x00"
                          "\x00\x00\x01\x00\x11\x00\x01\x00\x00\x00"s));
    EXPECT_TRUE(SameBytes(labels[2],
                          "\xFD\x00\x0A\x00"
                          "\x01\x00\x00\x00\x10\x00\x02\x00\x00\x00"s));
    // 82 bytes back to the first ROW; row 0's cells 20 bytes after the second ROW, row 1's
    // 28 bytes after those.
    EXPECT_TRUE(SameBytes(Records(stream, 0x00D7).at(0),
                          "\xD7\x00\x08\x00"
                          "\x52\x00\x00\x00\x14\x00\x1C\x00"s));
    EXPECT_TRUE(SameBytes(Records(stream, 0x0042).at(0), "\x42\x00\x02\x00\xB0\x04"s));
}

TEST(XlsReport, SharedStringsContinueWithoutSplittingHeadersOrCharacters) {
    // A first string of every length around the end of the SST record (8,216 bytes after the
    // counts) puts the next string's header, its first character, a UTF-16 unit and a
    // surrogate pair across the boundary in turn.
    bool continued = false, split = false;
    for (const char* tail : {"Жж", "x", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"}) {
        for (std::size_t wide = 0; wide < 2; ++wide) {
            for (std::size_t n = 8200; n < 8216; ++n) {
                SCOPED_TRACE(testing::Message() << tail << " wide " << wide << " n " << n);
                ReportTable t(1, 3);
                // An 8-bit string takes n bytes, a Cyrillic one 2 bytes per letter.
                std::string first(wide ? 0 : n, 'a');
                for (std::size_t k = 0; wide && k < n / 2; ++k) first += "Ж";
                t.SetCell(0, 0, first);
                t.SetCell(0, 1, std::string(tail) + std::string(5000, 'b') + "Ё");
                t.SetCell(0, 2, tail);
                const test::XlsWalk walk = WalkXls(Render(SaveToXLS, t));
                ExpectCells(walk, t);
                continued |= walk.continueRecords > 0;
                split |= walk.splitStrings > 0;
            }
        }
    }
    EXPECT_TRUE(continued);
    EXPECT_TRUE(split);
}

TEST(XlsReport, RefusesWhatASheetCannotHoldAndTakesItsLimits) {
    EXPECT_THROW(Render(SaveToXLS, ReportTable(1, 65537)), std::length_error);
    EXPECT_THROW(Render(SaveToXLS, ReportTable(257, 1)), std::length_error);
    ReportTable longCell(1, 1);
    longCell.SetCell(0, 0, std::string(32768, 'x'));
    EXPECT_THROW(Render(SaveToXLS, longCell), std::length_error);

    ReportTable tall(2, 65536);
    tall.SetCell(0, 0, std::string(32767, 'x'));
    tall.SetCell(0, 65535, "last row");
    test::XlsWalk walk = WalkXls(Render(SaveToXLS, tall));
    ExpectCells(walk, tall);
    EXPECT_EQ(walk.columnWidths.at(0), 255 * 256) << "the widest column Excel allows";
    EXPECT_LT(walk.columnWidths.at(1), 8 * 256) << "an empty column stays narrow";

    ReportTable wide(256, 1);
    wide.SetCell(255, 0, "last column");
    walk = WalkXls(Render(SaveToXLS, wide));
    ExpectCells(walk, wide);
}

TEST(XlsReport, LargeWorkbookNeedsDifatSectors) {
    // About 20 MB of workbook: more FAT sectors than the header lists.
    ReportTable t(12, 60000);
    char buf[64];
    for (std::size_t r = 0; r < t.RowCount(); ++r)
        for (std::size_t c = 0; c < t.ColCount(); ++c) {
            std::snprintf(buf, sizeof buf, "r%05zuc%02zu", r, c);
            t.SetCell(c, r, buf);
        }
    const test::XlsWalk walk = WalkXls(Render(SaveToXLS, t));
    EXPECT_GT(walk.fatSectors, 109u);
    EXPECT_GE(walk.difatSectors, 1u);
    EXPECT_EQ(walk.sstUnique, 720000u);
    ExpectCells(walk, t);
}

}  // namespace
}  // namespace keydec
