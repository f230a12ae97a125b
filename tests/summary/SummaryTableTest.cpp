/*
 * Pins the summary table cell by cell: the captions and values it is created with, the texts that
 * decoding a key image puts into rows 2 to 31 of column 1, and the untouched table after a refused
 * image. Cells are addressed as column, then row. Most decoding tests start from an image with a
 * good signature and version 8 and change single fields through ImageBuilder.
 */
#include <gtest/gtest.h>

#include <random>

#include "image/ImageBuilder.h"
#include "summary/SummaryTable.h"

namespace keydec {
namespace {

const Date kStart{2024, 5, 21};

KeyImage ValidImage() { return ImageBuilder().SetSignature().SetVersion(8).Image(); }

// A failed decoding is reported here but does not stop the test; the table then comes back with
// its creation values.
ReportTable Decoded(const KeyImage& image, std::string_view sep = ",") {
    ReportTable table = MakeSummaryTable(kStart);
    EXPECT_TRUE(DecodeSummary(image, table, sep));
    return table;
}

TEST(SummaryTable, CreationValues) {
    const ReportTable t = MakeSummaryTable(kStart);
    ASSERT_EQ(t.ColCount(), 2u);
    ASSERT_EQ(t.RowCount(), 35u);
    EXPECT_EQ(t.FixedRows(), 0u);
    EXPECT_EQ(t.Cell(0, 0), " Наименование крана, его номер:");
    EXPECT_EQ(t.Cell(0, 11), " Циклов с загрузкой  Q5   >   100%:");
    EXPECT_EQ(t.Cell(0, 14), " Коэф-т распр-я нагрузки ' Kp ' :");
    EXPECT_EQ(t.Cell(0, 34), " Дата:");
    EXPECT_EQ(t.Cell(1, kCraneRow), "0289");
    EXPECT_EQ(t.Cell(1, kSignatureRow), "Фамилия А.Б.");
    EXPECT_EQ(t.Cell(1, 34), "2024-05-21");
    for (std::size_t r : {1u, 32u}) {
        EXPECT_EQ(t.Cell(0, r), "");
        EXPECT_EQ(t.Cell(1, r), "");
    }
    // These rows have a caption but no value until an image is decoded.
    for (std::size_t r = 2; r <= 31; ++r) {
        EXPECT_NE(t.Cell(0, r), "") << r;
        EXPECT_EQ(t.Cell(1, r), "") << r;
    }
    EXPECT_EQ(MakeSummaryTable({987, 12, 1}).Cell(1, 34), "0987-12-01");
}

TEST(SummaryDecoding, RefusesImagesFailingTheValidityCheck) {
    KeyImage allZero{};
    KeyImage v7 = ImageBuilder().SetSignature().SetVersion(7).Image();
    KeyImage v9 = ImageBuilder().SetSignature().SetVersion(9).Image();
    KeyImage swapped = ImageBuilder().SetByte(0, 0x55).SetByte(1, 0xAA).SetVersion(8).Image();
    KeyImage allFF;
    allFF.fill(0xFF);
    // Versions 7 and 9 enclose the accepted 8, and the swapped image has 55 AA for AA 55.
    // Comparing whole tables shows that a refusal leaves no half-written row.
    for (const KeyImage* image : {&allZero, &v7, &v9, &swapped, &allFF}) {
        ReportTable table = MakeSummaryTable(kStart);
        EXPECT_FALSE(DecodeSummary(*image, table, ","));
        EXPECT_EQ(table, MakeSummaryTable(kStart));
    }
}

TEST(SummaryDecoding, FailedDecodingKeepsTheLastGoodValues) {
    // The limiter number 77 makes this table differ from a fresh one, so a failed decoding that
    // reset the cells would be noticed.
    ReportTable table = Decoded(ImageBuilder(ValidImage()).SetLimiterId(77).Image());
    const ReportTable good = table;
    EXPECT_FALSE(DecodeSummary(KeyImage{}, table, ","));
    EXPECT_EQ(table, good);
}

// Bytes set by their plain offsets, so that a wrong field declaration shows here.
TEST(SummaryDecoding, EveryRowFromItsHeaderBytes) {
    KeyImage image;
    image.fill(0xEE);  // bytes no row reads
    // Two-byte numbers have the low byte first: 0x39, 0x30 at offset 7 is 0x3039, shown as 12345.
    const std::pair<std::size_t, std::uint8_t> bytes[] = {
        {0, 0xAA},  {1, 0x55},  {2, 8},     {3, 5},     {4, 21},    {5, 14},    {6, 7},
        {7, 0x39},  {8, 0x30},  {9, 0x19},  {10, 0x05}, {13, 0xE2}, {14, 0x04}, {17, 2},
        {21, 4},    {22, 1},    {37, 0x2C}, {38, 0x01}, {39, 12},   {41, 30},   {42, 7},
        {44, 5},    {45, 0xE8}, {46, 0x03}, {47, 0xF4}, {48, 0x01}, {49, 100},  {50, 0},
        {51, 20},   {52, 0},    {53, 3},    {54, 0},    {55, 0x02}, {56, 0x01}, {57, 10},
        {58, 100},  {59, 0},    {60, 50},   {61, 5},    {62, 0},    {63, 59},   {64, 0x2C},
        {65, 0x01}, {66, 1},    {67, 2},    {68, 0},    {69, 0},
    };
    for (auto [offset, value] : bytes) image[offset] = value;

    // Rows 12 and 23 are sums: 1000 + 500 + 100 + 20 + 3 cycles give 01623, and 665 h plus 120 min
    // give 00667:00. Row 13 weights the bands by 1/64, 1/8, 27/64, 1 and 125/64: 15.625 + 62.5 +
    // 42.1875 + 20 + 5.859375 = 146.171875. Divided by 1623 this is 0.09006, row 14. Digits are
    // cut, not rounded.
    const char* want[32] = {
        nullptr,    nullptr,    "2013-05",  "05-21 14:07", "008",      "12345",    "0300",
        "01000",    "00500",    "00100",    "00020",       "00003",    "01623",    "146,17",
        "0,0900",   "C0",       "Q1",       "--(--)",      "00258:10", "00100:50", "00005:59",
        "00300:01", "00002:00", "00667:00", "0,4843",      "T2",       "L3",       "M3",
        "4",        "12,50 т",  "00012:30", "00007:05",
    };
    const ReportTable t = Decoded(image);
    for (std::size_t r = 2; r <= 31; ++r) EXPECT_EQ(t.Cell(1, r), want[r]) << "row " << r;
    // Decoding leaves the crane, signature and date rows as they were created.
    EXPECT_EQ(t.Cell(1, 0), "0289");
    EXPECT_EQ(t.Cell(1, 33), "Фамилия А.Б.");
    EXPECT_EQ(t.Cell(1, 34), "2024-05-21");
}

TEST(SummaryDecoding, CounterExtremes) {
    const ReportTable zero = Decoded(ValidImage());
    for (std::size_t r = 7; r <= 12; ++r) EXPECT_EQ(zero.Cell(1, r), "00000") << r;
    for (std::size_t r = 18; r <= 23; ++r) EXPECT_EQ(zero.Cell(1, r), "00000:00") << r;

    ImageBuilder full(ValidImage());
    ImageBuilder minutes(ValidImage());
    // The cycle total, 5 * 65535 = 327675, no longer fits 16 bits and needs six digits, so the
    // five-digit padding is only a minimum width.
    for (int band = 1; band <= 5; ++band) {
        full.SetCycles(band, 65535).SetLoadTime(band, 65535, 255);
        minutes.SetLoadTime(band, 0, 59);
    }
    const ReportTable f = Decoded(full.Image());
    for (std::size_t r = 7; r <= 11; ++r) EXPECT_EQ(f.Cell(1, r), "65535") << r;
    EXPECT_EQ(f.Cell(1, 12), "327675");
    EXPECT_EQ(f.Cell(1, 18), "65535:255");  // a minute byte over 59 is shown as it is
    EXPECT_EQ(f.Cell(1, 23), "327696:15");  // 5 * 65535 h + 1275 min
    // 5 * 59 = 295 minutes, carried into 4 hours and 55 minutes.
    EXPECT_EQ(Decoded(minutes.Image()).Cell(1, 23), "00004:55");
}

TEST(SummaryDecoding, DatesAndHours) {
    struct Case {
        std::uint16_t installed;
        const char* text;
    };
    // The last two decimal digits are the month and the rest follows "20": 712 is 07 and 12.
    // Months 0 and 35 are shown as they are.
    for (const Case& c : {Case{1305, "2013-05"}, Case{712, "2007-12"}, Case{0, "2000-00"},
                          Case{65535, "20655-35"}}) {
        EXPECT_EQ(
            Decoded(ImageBuilder(ValidImage()).SetInstallDate(c.installed).Image()).Cell(1, 2),
            c.text);
    }
    // Bytes 40 and 43 lie between the hour and minute bytes and must not count: taken as a high
    // byte, 0x77 would turn 12 hours into 30476.
    const ReportTable t = Decoded(ImageBuilder(ValidImage())
                                      .SetEngineHours(12, 30)
                                      .SetByte(40, 0x77)
                                      .SetLastOverload(255, 99)
                                      .SetByte(43, 0x77)
                                      .Image());
    EXPECT_EQ(t.Cell(1, 30), "00012:30");
    EXPECT_EQ(t.Cell(1, 31), "00255:99");
}

TEST(SummaryDecoding, SeparatorReachesTheClassificationRowsOnly) {
    // With one band filled in each group the results are plain weights: 100 * 0.421875 = 42.1875
    // in row 13, 0.421875 in row 14 and 1.953125 in row 24, each cut to the digits shown.
    const KeyImage image = ImageBuilder(ValidImage())
                               .SetCycles(3, 100)
                               .SetLoadTime(5, 200, 0)
                               .SetCapacity(1250, 1)
                               .Image();
    const ReportTable dot = Decoded(image, ".");
    EXPECT_EQ(dot.Cell(1, 13), "42.187");
    EXPECT_EQ(dot.Cell(1, 14), "0.4218");
    EXPECT_EQ(dot.Cell(1, 24), "1.9531");
    EXPECT_EQ(dot.Cell(1, 29), "125,0 т");  // the capacity always uses ","
    const ReportTable comma = Decoded(image, ",");
    EXPECT_EQ(comma.Cell(1, 13), "42,187");
    EXPECT_EQ(comma.Cell(1, 14), "0,4218");
    EXPECT_EQ(comma.Cell(1, 24), "1,9531");
}

// Up to four digits, the number is padded to four and the comma stands before the last `decimals`
// of them: 500 with 1 gives 050,0. With 0 decimals, or more than 4, there is no comma and the unit
// is кГ.
TEST(CapacityText, PlacesTheDecimals) {
    struct Case {
        std::uint16_t capacity;
        std::uint8_t decimals;
        const char* text;
    };
    const Case cases[] = {
        {1250, 1, "125,0 т"},   {1250, 2, "12,50 т"},  {1250, 3, "1,250 т"},   {1250, 4, ",1250 т"},
        {1250, 0, "1250 кГ"},   {12345, 0, "1234 кГ"}, {500, 1, "050,0 т"},    {500, 0, "0500 кГ"},
        {12345, 1, "123,45 т"}, {12345, 4, ",1234 т"}, {12345, 5, "12345 кГ"}, {7, 255, "0007 кГ"},
        {0, 3, "0,000 т"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CapacityText(c.capacity, c.decimals), c.text)
            << c.capacity << " with " << int{c.decimals};
    }
}

TEST(SummaryDecoding, AnyHeaderBytesDecode) {
    // The fixed seed gives the same 200 images on each run, so a failure can be repeated.
    std::mt19937 gen(7);
    for (int n = 0; n < 200; ++n) {
        ImageBuilder b;
        for (std::size_t i = 3; i < 70; ++i) b.SetByte(i, static_cast<std::uint8_t>(gen()));
        ReportTable table = MakeSummaryTable(kStart);
        ASSERT_TRUE(DecodeSummary(b.SetSignature().SetVersion(8).Image(), table, ","));
        for (std::size_t r = 2; r <= 31; ++r) ASSERT_NE(table.Cell(1, r), "") << r;
        // The size is in bytes: a Cyrillic К in place of the Latin K would make it 7 in UTF-8.
        EXPECT_EQ(table.Cell(1, 17).size(), 6u) << table.Cell(1, 17);  // e.g. 4K(A4)
    }
}

}  // namespace
}  // namespace keydec
