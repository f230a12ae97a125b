/*
 * Checks how the event log table is decoded from a key image. Most tests set up an image with
 * ImageBuilder, rebuild the table from it and compare cell texts, with row 0 as the header and
 * record n in row n + 1. The load column also depends on scale values stored outside the records,
 * so tests of other columns mostly start from ExampleScale to have a valid scale. The later tests
 * turn to the limits: a length word larger than the image can hold, rows that do not exist, and
 * random bytes.
 */
#include <gtest/gtest.h>

#include <random>

#include "eventlog/EventLog.h"
#include "image/ImageBuilder.h"

namespace keydec {
namespace {

// The example scale of the load column: capacity 1000, span 3000 - 1000, divisor 100,
// coefficient 2, so one percent is ten raw units.
ImageBuilder ExampleScale() {
    return ImageBuilder()
        .SetCapacity(1000, 0)
        .SetSpan(1000, 3000)
        .SetLoadScaleDivisor(100)
        .SetTransferCoefficient(2);
}

// Starts from a new header-only table, so no rows of an earlier image can affect the result.
ReportTable Rebuilt(const KeyImage& image) {
    ReportTable table = MakeEventLogTable();
    RebuildEventLog(image, table);
    return table;
}

// The cells of row 1 for a single record.
std::vector<std::string> FirstRow(ImageBuilder builder, const EventRecord& e) {
    // `builder` is a copy, so the added record does not reach the caller's scale, and cases can
    // share one.
    const ReportTable t = Rebuilt(builder.AddEvent(e).Image());
    std::vector<std::string> cells;
    for (std::size_t c = 0; c < kEventCols; ++c) cells.push_back(t.Cell(c, 1));
    return cells;
}

TEST(EventLog, HeaderRowAlone) {
    const ReportTable t = MakeEventLogTable();
    EXPECT_EQ(t.ColCount(), 10u);
    EXPECT_EQ(t.RowCount(), 1u);
    EXPECT_EQ(t.FixedRows(), 1u);
    const char* headers[] = {"Блок",   "Дата", "Время", "Загр",     "Период",
                             "Датчик", "Упр",  "Блкр",  "Контр.вх", "Реле"};
    for (std::size_t c = 0; c < 10; ++c) EXPECT_EQ(t.Cell(c, 0), headers[c]);
    // With no records the rebuilt table must equal the untouched one, header included.
    EXPECT_EQ(Rebuilt(ExampleScale().Image()), t);  // length word 0
}

// Record bytes written by their plain image offsets, so a wrong field declaration shows here.
TEST(EventLog, RowFromTheRecordBytes) {
    // The length word is set without adding records, so record 0 stays all zero and gives the
    // `zero` row below.
    KeyImage image = ExampleScale().SetLengthWord(2).Image();
    const std::uint8_t second[12] = {5, 12, 9, 7, 0, 1, 2, 3, 0xE2, 0x04, 0xA5, 0x38};
    // Records are 12 bytes long and begin at byte 70, so record 1 begins at 82. Its load bytes E2
    // 04 are low byte first: 0x04E2 = 1250, which is 12.5 % on the example scale and shows as
    // "012".
    for (int i = 0; i < 12; ++i) image[82 + i] = second[i];
    const ReportTable t = Rebuilt(image);
    ASSERT_EQ(t.RowCount(), 3u);
    const std::vector<std::string> want = {"0001",   "05-12", "09:07:00", "012",      "01:02:03",
                                           "Ошибка", "Было",  "Было",     "10100101", "Работа"};
    for (std::size_t c = 0; c < 10; ++c) EXPECT_EQ(t.Cell(c, 2), want[c]) << "column " << c;
    const std::vector<std::string> zero = {"0000",   "00-00", "00:00:00", "000",      "00:00:00",
                                           "Норма ", "Нет ",  "Нет ",     "00000000", "Работа"};
    for (std::size_t c = 0; c < 10; ++c) EXPECT_EQ(t.Cell(c, 1), zero[c]) << "column " << c;
}

// Two digits are a minimum width and not a limit: 9 is padded to "09", while 255 keeps its three
// digits. A period byte of 155 must also not be taken for the special value 55.
TEST(EventLog, WideValuesAreShownWhole) {
    EventRecord e;
    e.date = {255, 1};
    e.time = {100, 255, 9};
    e.period = {155, 0, 255};
    const auto cells = FirstRow(ExampleScale(), e);
    EXPECT_EQ(cells[1], "255-01");
    EXPECT_EQ(cells[2], "100:255:09");
    EXPECT_EQ(cells[4], "155:00:255");  // 155 is not 55
}

// A decimal 55 in any of the three places turns the whole period into zeros. The value counts and
// not its hex digits: 0x55 is 85 and is shown as such.
TEST(EventLog, PeriodWithA55IsEmpty) {
    struct Case {
        std::array<std::uint8_t, 3> period;
        const char* text;
    };
    const Case cases[] = {
        {{1, 55, 3}, "00:00:00"}, {{55, 0, 0}, "00:00:00"},   {{9, 9, 55}, "00:00:00"},
        {{1, 56, 3}, "01:56:03"}, {{0x55, 5, 5}, "85:05:05"}, {{54, 23, 59}, "54:23:59"},
    };
    for (const Case& c : cases) {
        EventRecord e;
        e.period = c.period;
        EXPECT_EQ(FirstRow(ExampleScale(), e)[4], c.text);
    }
}

TEST(EventLog, StatusAndControlInputs) {
    struct Case {
        std::uint8_t status;
        const char* sensor;
        const char* control;
        const char* blocking;
        const char* relay;
    };
    // Bit 0x20 sets the sensor text, 0x10 the control text and 0x08 the blocking text, while
    // either of 0x01 and 0x04 turns the relay to "Защита". 0xC2 holds just the remaining bits and
    // must look like 0x00.
    const Case cases[] = {
        {0x00, "Норма ", "Нет ", "Нет ", "Работа"}, {0x38, "Ошибка", "Было", "Было", "Работа"},
        {0x01, "Норма ", "Нет ", "Нет ", "Защита"}, {0x04, "Норма ", "Нет ", "Нет ", "Защита"},
        {0x05, "Норма ", "Нет ", "Нет ", "Защита"}, {0xC2, "Норма ", "Нет ", "Нет ", "Работа"},
        {0x20, "Ошибка", "Нет ", "Нет ", "Работа"}, {0x10, "Норма ", "Было", "Нет ", "Работа"},
        {0x08, "Норма ", "Нет ", "Было", "Работа"}, {0xFF, "Ошибка", "Было", "Было", "Защита"},
    };
    for (const Case& c : cases) {
        EventRecord e;
        e.status = c.status;
        const auto cells = FirstRow(ExampleScale(), e);
        EXPECT_EQ(cells[5], c.sensor) << int{c.status};
        EXPECT_EQ(cells[6], c.control) << int{c.status};
        EXPECT_EQ(cells[7], c.blocking) << int{c.status};
        EXPECT_EQ(cells[9], c.relay) << int{c.status};
        EXPECT_EQ(cells[8], "00000000");  // the status byte is not the inputs byte
    }

    struct Inputs {
        std::uint8_t byte;
        const char* text;
    };
    // The highest bit is written first: 0x80 gives "10000000" and 0x01 gives "00000001".
    for (const Inputs& c :
         {Inputs{0x00, "00000000"}, Inputs{0xFF, "11111111"}, Inputs{0x01, "00000001"},
          Inputs{0x80, "10000000"}, Inputs{0xA5, "10100101"}}) {
        EventRecord e;
        e.controlInputs = c.byte;
        EXPECT_EQ(FirstRow(ExampleScale(), e)[8], c.text);
    }
}

TEST(EventLog, LoadPercentage) {
    struct Case {
        const char* name;
        ImageBuilder scale;
        std::uint16_t raw;
        const char* text;
    };
    // The expected texts follow raw / (span / (divisor * coefficient)) / (capacity / 100), cut to
    // a whole number and padded to three digits. On the example scale 750 / (2000 / 200) / (1000 /
    // 100) = 7.5, so "007". A zero in the divisor, coefficient, capacity or span gives "---"
    // instead. The two float cases depend on the rounding of the intermediate values, so computing
    // those in double, or rounding the result, would change their texts.
    const Case cases[] = {
        {"7.5 %", ExampleScale(), 750, "007"},
        {"123.45 %", ExampleScale(), 12345, "123"},
        {"exactly 10 %", ExampleScale(), 1000, "010"},
        {"no load", ExampleScale(), 0, "000"},
        {"over 999 % is shown whole",
         ImageBuilder()
             .SetCapacity(100, 0)
             .SetSpan(0, 1)
             .SetLoadScaleDivisor(1)
             .SetTransferCoefficient(1),
         1234, "1234"},
        {"the load scale is a float: 1 / 0.1f is just under 10",
         ImageBuilder()
             .SetCapacity(100, 0)
             .SetSpan(0, 1)
             .SetLoadScaleDivisor(10)
             .SetTransferCoefficient(1),
         1, "009"},
        {"the capacity unit is a float: 7 / 0.07f is just under 100",
         ImageBuilder()
             .SetCapacity(7, 0)
             .SetSpan(0, 1)
             .SetLoadScaleDivisor(1)
             .SetTransferCoefficient(1),
         7, "099"},
        {"the coefficient is the whole word at 21-22",
         ImageBuilder()
             .SetCapacity(100, 0)
             .SetSpan(0, 256)
             .SetLoadScaleDivisor(1)
             .SetTransferCoefficient(0x0100),
         50, "050"},
        {"the largest percentage there can be",
         ImageBuilder()
             .SetCapacity(1, 0)
             .SetSpan(0, 1)
             .SetLoadScaleDivisor(65535)
             .SetTransferCoefficient(65535),
         65535, "28146209849314016"},
        {"a span below zero wraps to 2^32 - 1",
         ImageBuilder()
             .SetCapacity(100, 0)
             .SetSpan(1, 0)
             .SetLoadScaleDivisor(1)
             .SetTransferCoefficient(1),
         65535, "000"},
        {"zero divisor", ExampleScale().SetLoadScaleDivisor(0), 750, "---"},
        {"zero coefficient", ExampleScale().SetTransferCoefficient(0), 750, "---"},
        {"zero capacity", ExampleScale().SetCapacity(0, 2), 750, "---"},
        {"zero span", ExampleScale().SetSpan(3000, 3000), 750, "---"},
        {"zero everything", ImageBuilder(), 0, "---"},
    };
    for (const Case& c : cases) {
        EventRecord e;
        e.rawLoad = c.raw;
        // The scale comes from the case's own builder; only the raw load is set in the record.
        EXPECT_EQ(FirstRow(c.scale, e)[3], c.text) << c.name;
    }
}

TEST(EventLog, RowCountFollowsTheLengthWord) {
    ImageBuilder b = ExampleScale();
    for (int i = 0; i < 3; ++i) b.AddEvent({});
    ReportTable t = Rebuilt(b.Image());
    ASSERT_EQ(t.RowCount(), 4u);
    // Block numbers count from 0, so row 3 shows "0002".
    EXPECT_EQ(t.Cell(0, 1), "0000");
    EXPECT_EQ(t.Cell(0, 3), "0002");

    // Rebuilding the same table from an image with fewer records drops the rest.
    RebuildEventLog(b.SetLengthWord(1).Image(), t);
    // SetLengthWord changed `b` itself, so b.Image() is the one-record image again. Comparing
    // whole tables also shows that no cell of the longer log is left.
    EXPECT_EQ(t, Rebuilt(b.Image()));
    EXPECT_EQ(t.RowCount(), 2u);
    EXPECT_EQ(t.Cell(0, 0), "Блок");
}

TEST(EventLog, TheLastRecordsOfAFullImage) {
    // No signature, no format version: the event log decodes whatever the image holds.
    KeyImage image{};
    // The record's first byte is the month, so 31 must appear as "31-00".
    image[65518] = 31;  // record 5454 begins at 70 + 12 * 5454
    // The record's last byte, 65518 + 11, is its status; 0x20 makes the sensor text "Ошибка",
    // which proves the record is read to its end.
    image[65529] = 0x20;
    image[65530] = 0x20;  // past the last whole record: never read
    // From byte 70 there is room for (65536 - 70) / 12 = 5455 whole records, with 6 bytes over.
    // The first length word just reaches that limit and the other two must be cut to it.
    for (std::uint16_t w : {5455, 5456, 65535}) {
        // The length word lies at bytes 37 and 38, low byte first.
        image[37] = static_cast<std::uint8_t>(w);
        image[38] = static_cast<std::uint8_t>(w >> 8);
        const ReportTable t = Rebuilt(image);
        ASSERT_EQ(t.RowCount(), 5456u) << w;
        EXPECT_EQ(t.Cell(0, 5455), "5454");
        EXPECT_EQ(t.Cell(1, 5455), "31-00");
        EXPECT_EQ(t.Cell(5, 5455), "Ошибка");
        // The scale fields of this image are all zero, so no percentage can be computed.
        EXPECT_EQ(t.Cell(3, 5455), "---");
    }
}

TEST(EventLog, FillEventRowWritesOnlyRowsThatExist) {
    const KeyImage image = ExampleScale().SetLengthWord(65535).Image();
    ReportTable t = MakeEventLogTable();
    // With 6000 rows the table has room for record 5455, so below it is the end of the image that
    // stops the write and not the size of the table.
    t.SetRowCount(6000);
    FillEventRow(image, t, 5454);
    EXPECT_EQ(t.Cell(0, 5455), "5454");
    FillEventRow(image, t, 5455);  // would end past byte 65,535
    EXPECT_EQ(t.Cell(0, 5456), "");
    ReportTable small = MakeEventLogTable();
    // The call must leave the table alone and not add the row; only row 0 exists here.
    FillEventRow(image, small, 0);  // row 1 does not exist
    EXPECT_EQ(small, MakeEventLogTable());
}

TEST(EventLog, AnyBytesDecode) {
    // The fixed seed gives the same 50 images on each run, so a failure can be repeated.
    std::mt19937 gen(7);
    for (int n = 0; n < 50; ++n) {
        KeyImage image;
        for (auto& b : image) b = static_cast<std::uint8_t>(gen());
        const ReportTable t = Rebuilt(image);
        // A random length word is mostly far above 5455, so the same limit applies here.
        const std::size_t records = std::min<std::size_t>(LengthWord(image), 5455);
        ASSERT_EQ(t.RowCount(), records + 1);
        for (std::size_t r = 1; r < t.RowCount(); ++r) {
            // Even values that make no sense must give some text, so an empty cell means a column
            // was left unwritten.
            for (std::size_t c = 0; c < kEventCols; ++c) ASSERT_NE(t.Cell(c, r), "") << r;
        }
    }
}

}  // namespace
}  // namespace keydec
