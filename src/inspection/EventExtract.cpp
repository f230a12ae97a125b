/*
 * Turns chosen event records into a table with full dates and puts an identifying heading above
 * it. A record stores only month and day, so the year comes from the caller: FullDateCell joins
 * them, MakeDatedEventTable adds the result as a last column, and MakeExtractTable copies that
 * table below the lines of ExtractHeading. A record outside the image, or a month and day that are
 * no date in that year, gives an empty date and no error.
 */
#include "inspection/EventExtract.h"

#include <cstring>

#include "eventlog/EventLog.h"
#include "image/ImageLayout.h"
#include "image/Sha256.h"
#include "report/PadNumber.h"
#include "summary/ReadoutDate.h"

namespace keydec {

std::string_view FullDateCell(const KeyImage& image, std::uint32_t index, int year, char* buffer) {
    const auto bytes = RecordBytes(image, index);
    if (!bytes) return {};
    const Date d{year, static_cast<int>(ReadField(*bytes, record::kDate1)),
                 static_cast<int>(ReadField(*bytes, record::kDate2))};
    if (!IsCalendarDate(d)) return {};
    // A calendar date: every part fits its digits.
    const auto digit = [](int v) { return static_cast<char>('0' + v % 10); };
    const char text[10] = {digit(d.year / 1000),
                           digit(d.year / 100),
                           digit(d.year / 10),
                           digit(d.year),
                           '-',
                           digit(d.month / 10),
                           digit(d.month),
                           '-',
                           digit(d.day / 10),
                           digit(d.day)};
    std::memcpy(buffer, text, sizeof text);
    // The view points into the caller's buffer, without a terminating zero, and holds only until
    // that buffer is reused.
    return {buffer, sizeof text};
}

std::string FullDateText(const KeyImage& image, std::uint32_t index, int year) {
    char buffer[16];
    // Copies the text out before the local buffer goes.
    return std::string(FullDateCell(image, index, year, buffer));
}

ReportTable MakeDatedEventTable(const KeyImage& image, const std::vector<int>& years,
                                const std::vector<std::uint32_t>& records) {
    ReportTable table(kEventCols + 1, records.size() + 1, 1);
    for (std::size_t c = 0; c < kEventCols; ++c) table.SetCell(c, 0, std::string(kEventHeaders[c]));
    table.SetCell(kEventCols, 0, std::string(kFullDateHeader));
    const EventRowDecoder decoder(image);
    EventRow row;
    for (std::size_t r = 0; r < records.size(); ++r) {
        // The record number, not the row position: it picks both the record and its entry in
        // years, so years is indexed by the whole log and not by the chosen records. A number past
        // its end leaves the date empty.
        const std::uint32_t i = records[r];
        // One row object serves all records; its cells are copied into the table before the next
        // decode.
        decoder.Decode(i, row);
        for (std::size_t c = 0; c < kEventCols; ++c)
            table.SetCell(c, r + 1, std::string(row.Cell(c)));
        table.SetCell(kEventCols, r + 1, i < years.size() ? FullDateText(image, i, years[i]) : "");
    }
    return table;
}

std::vector<std::pair<std::string, std::string>> ExtractHeading(const KeyImage& image,
                                                                const Date& readout,
                                                                const EventSelection& selection,
                                                                std::size_t shown) {
    return {
        {std::string(kExtractTitle), ""},
        {"Идентификационный номер ограничителя:",
         PadNumber(ReadField(image, header::kLimiterId), 5)},
        {"Образ ключа, SHA-256:", Sha256Hex(image)},
        {"Дата считывания информации:",
         IsoDateText(readout) + " " + PadNumber(ReadField(image, header::kReadingHours), 2) + ":" +
             PadNumber(ReadField(image, header::kReadingMinutes), 2)},
        {"Отбор:", SelectionText(selection)},
        {"Записей:", std::to_string(shown) + " из " + std::to_string(EventCount(image))},
    };
}

ReportTable MakeExtractTable(const KeyImage& image, const Date& readout,
                             const EventSelection& selection, const std::vector<int>& years,
                             const std::vector<std::uint32_t>& records) {
    const auto heading = ExtractHeading(image, readout, selection, records.size());
    const ReportTable dated = MakeDatedEventTable(image, years, records);
    // With three records, 6 heading lines, 1 empty row, the header row and 3 record rows make 11.
    ReportTable table(dated.ColCount(), heading.size() + 1 + dated.RowCount(), 0);
    std::size_t row = 0;
    for (const auto& [caption, value] : heading) {
        table.SetCell(0, row, caption);
        // Only the second call advances the row, so caption and value share it.
        table.SetCell(1, row++, value);
    }
    ++row;
    for (std::size_t r = 0; r < dated.RowCount(); ++r, ++row)
        for (std::size_t c = 0; c < dated.ColCount(); ++c) table.SetCell(c, row, dated.Cell(c, r));
    return table;
}

}  // namespace keydec
