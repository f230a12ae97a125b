#pragma once
// An extract of the event log that can be cited: the chosen records with their full dates,
// headed by the limiter number, the whole image's SHA-256, the read-out's date and the choice.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "eventlog/EventSelection.h"
#include "image/KeyImage.h"
#include "report/ReportTable.h"
#include "summary/SummaryTable.h"

namespace keydec {

// The column the full-date tables add after the ten of the event log.
inline constexpr std::string_view kFullDateHeader = "Полная дата";

// The header row, then one row per record: the event log's ten cells and the record's date
// with its year ("2026-04-16"; empty when the month-day is no day of that year).
ReportTable MakeDatedEventTable(const KeyImage& image, const std::vector<int>& years,
                                const std::vector<std::uint32_t>& records);

// The full date of one record as that column shows it.
std::string FullDateText(const KeyImage& image, std::uint32_t index, int year);

// The same into `buffer` (room for 11 bytes) without a string, for the JSON of a full log.
std::string_view FullDateCell(const KeyImage& image, std::uint32_t index, int year, char* buffer);

// The extract's heading, caption and value per line.
std::vector<std::pair<std::string, std::string>> ExtractHeading(const KeyImage& image,
                                                                const Date& readout,
                                                                const EventSelection& selection,
                                                                std::size_t shown);

// The extract as one table for the report files: the heading's lines (caption, value), an
// empty row, then the dated table's header row and rows. No fixed row: the writers show it as
// it stands.
ReportTable MakeExtractTable(const KeyImage& image, const Date& readout,
                             const EventSelection& selection, const std::vector<int>& years,
                             const std::vector<std::uint32_t>& records);

inline constexpr std::string_view kExtractTitle = "Выписка из журнала событий";

}  // namespace keydec
