/*
 * Builds the summary table, captions in column 0 and values in column 1, and fills it from a key
 * image. MakeSummaryTable lays out the captions and the default entries; DecodeSummary then
 * overwrites the value cells of rows 2 to 31, taking the load factors, classes and groups from
 * Classify. The row number ties the two together, so a caption and its value must move as a pair.
 */
#include "summary/SummaryTable.h"

#include <array>
#include <ctime>

#include "image/ImageLayout.h"
#include "report/PadNumber.h"
#include "summary/Classification.h"

namespace keydec {

namespace {

// The position is the row number that DecodeSummary writes to. The array has a fixed size, so a
// caption left out shifts those after it and leaves the last one empty without a compile error.
constexpr std::array<std::string_view, kSummaryRows> kCaptions = {
    " Наименование крана, его номер:",
    "",
    " Дата установки ограничителя:",
    " Дата считывания информации:",
    " Версия формата данных:",
    " Идентификационный номер ограничителя:",
    " Количество блоков информации:",
    " Циклов с загрузкой  Q1 = 05 - 24%:",
    " Циклов с загрузкой  Q2 = 25 - 49%:",
    " Циклов с загрузкой  Q3 = 50 - 74%:",
    " Циклов с загрузкой  Q4 = 75 - 99%:",
    " Циклов с загрузкой  Q5   >   100%:",
    " Суммарное число рабочих циклов:",
    " Характеристическое число:",
    " Коэф-т распр-я нагрузки ' Kp ' :",
    " Класс использования крана:",
    " Режим нагружения крана:",
    " Группа режима крана:",
    " Суммарное время загрузки Q1:",
    " Суммарное время загрузки Q2:",
    " Суммарное время загрузки Q3:",
    " Суммарное время загрузки Q4:",
    " Суммарное время загрузки Q5:",
    " Общее время загрузки:",
    " Коэф-т распр-я нагрузки ' Km ' :",
    " Класс использования механизма:",
    " Режим нагружения механизма:",
    " Группа режима механизма:",
    " Коэф-т передачи нагрузки:",
    " Грузоподъемность:",
    " Количество моточасов:",
    " Моточас последней перегрузки:",
    "",
    " Подпись (ФИО):",
    " Дата:",
};

// Rows outside this range keep what the table already holds, so decoding does not disturb the
// crane, signature and date entries.
constexpr std::size_t kFirstDecodedRow = 2;
constexpr std::size_t kLastDecodedRow = 31;

// Minutes of 60 or more are not carried into the hours here; DecodeSummary does that for the total
// only.
std::string HoursMinutes(std::uint32_t hours, std::uint32_t minutes) {
    return PadNumber(hours, 5) + ":" + PadNumber(minutes, 2);
}

}  // namespace

std::string_view SummaryCaption(std::size_t row) {
    return row < kCaptions.size() ? kCaptions[row] : std::string_view();
}

ReportTable MakeSummaryTable(const Date& start) {
    ReportTable table(kSummaryCols, kSummaryRows);
    for (std::size_t r = 0; r < kSummaryRows; ++r) table.SetCell(0, r, std::string(kCaptions[r]));
    table.SetCell(1, kCraneRow, std::string(kDefaultCrane));
    table.SetCell(1, kSignatureRow, std::string(kDefaultSignature));
    // A negative number is printed as it is, since the cast to an unsigned type would turn it into
    // a huge one.
    const auto part = [](int v, unsigned digits) {
        return v < 0 ? std::to_string(v) : PadNumber(static_cast<std::uint64_t>(v), digits);
    };
    table.SetCell(1, kDateRow,
                  part(start.year, 4) + "-" + part(start.month, 2) + "-" + part(start.day, 2));
    return table;
}

// With 1 to 4 decimals the digits are split and given in tonnes: 1250 with 2 decimals leaves a = 2
// and gives "12,50 т". With 0 decimals a is 4 and the text is "1250 кГ". The comma is fixed and
// does not follow the decimal separator of DecodeSummary.
std::string CapacityText(std::uint16_t capacity, std::uint8_t decimals) {
    const std::string s = PadNumber(capacity, 4);
    const auto a = static_cast<std::uint8_t>(4 - decimals);  // wraps: 5 decimals give 255
    if (a < 4) return s.substr(0, a) + "," + s.substr(a, 4) + " т";
    // A wrapped value such as 255 is no problem as a length, because substr stops at the end of
    // the string.
    return s.substr(0, a) + " кГ";
}

bool PassesValidityCheck(const KeyImage& image) {
    return HasSignature(image) && ReadField(image, header::kFormatVersion) == 8;
}

bool DecodeSummary(const KeyImage& image, ReportTable& table, std::string_view decimalSeparator) {
    // Checked before anything is written: on false the table is unchanged.
    if (!PassesValidityCheck(image)) return false;

    const auto get = [&](Field f) { return ReadField(image, f); };

    ClassificationInput input;
    std::uint32_t totalHours = 0;
    std::uint32_t totalMinutes = 0;
    for (std::size_t b = 0; b < header::kBands; ++b) {
        input.cycles[b] = static_cast<std::uint16_t>(get(header::Cycles(b)));
        const std::uint32_t hours = get(header::LoadHours(b));
        const std::uint32_t minutes = get(header::LoadMinutes(b));
        // Classify takes plain minutes: 10 h 30 min becomes 630.
        input.minutes[b] = hours * 60 + minutes;
        totalHours += hours;
        totalMinutes += minutes;
    }
    // Hours and minutes were summed apart, so the surplus minutes are carried now: 12 h and 130
    // min become 14 h and 10 min. The hours must be raised before the remainder replaces the
    // minutes.
    totalHours += totalMinutes / 60;
    totalMinutes %= 60;

    const Classification c = Classify(input, decimalSeparator);

    // Indexed by table row, so entries 0 and 1 stay empty and are never copied.
    std::array<std::string, kLastDecodedRow + 1> rows;
    // Packed as YY * 100 + MM: 1503 gives "2015-03".
    const std::uint32_t installed = get(header::kInstallDate);
    rows[2] = "20" + PadNumber(installed / 100, 2) + "-" + PadNumber(installed % 100, 2);
    rows[3] = PadNumber(get(header::kReadingDate1), 2) + "-" +
              PadNumber(get(header::kReadingDate2), 2) + " " +
              PadNumber(get(header::kReadingHours), 2) + ":" +
              PadNumber(get(header::kReadingMinutes), 2);
    rows[4] = PadNumber(get(header::kFormatVersion), 3);
    rows[5] = PadNumber(get(header::kLimiterId), 5);
    rows[6] = PadNumber(get(header::kLengthWord), 4);
    for (std::size_t b = 0; b < header::kBands; ++b) {
        // Cycles of the five bands fill rows 7 to 11 and their load times rows 18 to 22; a sixth
        // band would run into the totals in rows 12 and 23.
        rows[7 + b] = PadNumber(input.cycles[b], 5);
        rows[18 + b] = HoursMinutes(get(header::LoadHours(b)), get(header::LoadMinutes(b)));
    }
    // Rows 12 to 17 and 24 to 27 come from the classification, so the sums shown are the ones the
    // classes were chosen from.
    rows[12] = PadNumber(c.values.cycles, 5);
    rows[13] = c.characteristic;
    rows[14] = c.kp;
    rows[15] = c.craneClass;
    rows[16] = c.craneMode;
    rows[17] = c.craneGroup;
    rows[23] = HoursMinutes(totalHours, totalMinutes);
    rows[24] = c.km;
    rows[25] = c.mechanismClass;
    rows[26] = c.mechanismMode;
    rows[27] = c.mechanismGroup;
    rows[28] = std::to_string(get(header::kTransferCoefficientLow));
    rows[29] = CapacityText(static_cast<std::uint16_t>(get(header::kCapacity)),
                            static_cast<std::uint8_t>(get(header::kCapacityDecimals)));
    rows[30] = HoursMinutes(get(header::kEngineHours), get(header::kEngineMinutes));
    rows[31] = HoursMinutes(get(header::kOverloadHours), get(header::kOverloadMinutes));

    for (std::size_t r = kFirstDecodedRow; r <= kLastDecodedRow; ++r) {
        table.SetCell(1, r, std::move(rows[r]));
    }
    return true;
}

Date Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace keydec
