#pragma once
// The summary report: 35 rows of caption and value, decoded from the header area.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "image/KeyImage.h"
#include "report/ReportTable.h"
#include "summary/Classification.h"

namespace keydec {

struct Date {
    int year;
    int month;
    int day;
};

inline constexpr std::string_view kInvalidFile = "Файл не верный !";
inline constexpr std::size_t kSummaryRows = 35;
inline constexpr std::size_t kSummaryCols = 2;
inline constexpr std::size_t kCraneRow = 0;       // typed in by the user
inline constexpr std::size_t kSignatureRow = 33;  // typed in by the user
inline constexpr std::size_t kDateRow = 34;       // the day the program started
inline constexpr std::string_view kDefaultCrane = "0289";
inline constexpr std::string_view kDefaultSignature = "Фамилия А.Б.";

// The caption of a row (column 0), "" past the last row.
std::string_view SummaryCaption(std::size_t row);

// A new table as it stands before the first decoding: every caption, the default crane and
// signature, and `start` as YYYY-MM-DD in row 34. Rows 2 to 31 of column 1 are empty.
ReportTable MakeSummaryTable(const Date& start);

// Writes column 1 of rows 2 to 31 from the header area. Returns false, writing no cell, when
// the image fails the validity check (signature 0xAA 0x55 and format version 8); the caller
// then reports kInvalidFile. `decimalSeparator` is the user's, used in rows 13, 14 and 24.
bool DecodeSummary(const KeyImage& image, ReportTable& table, std::string_view decimalSeparator);

// The validity check alone, without a table: signature 0xAA 0x55 and format version 8.
bool PassesValidityCheck(const KeyImage& image);

// The counters the classification takes, as the header area holds them: c1 to c5 and the
// load time of each band in minutes (whole hours * 60 + minutes). No validity check.
ClassificationInput ReadClassificationInput(const KeyImage& image);

// The rated capacity as shown in row 29, e.g. "12,50 т" or "1250 кГ".
std::string CapacityText(std::uint16_t capacity, std::uint8_t decimals);

// Today's local date.
Date Today();

}  // namespace keydec
